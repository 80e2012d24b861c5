// The dashboard's views as JSON, made from a snapshot on any thread: each
// view is one event of the page's stream (and one member of GET
// /dashboard/views). Texts that clients sent are carried as JSON strings,
// bytes that are not UTF-8 replaced, and the page shows them as text.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

struct TDashboardSnapshot;

// View name -> JSON; the book ladders and the user's view are of sUser
// ("broker/user", or empty for none).
std::map<std::string, nlohmann::json> MakeDashboardViews(const TDashboardSnapshot &snapshot,
                                                         const std::string &sUser);
// JSON as text, never throwing on text that is not UTF-8.
std::string DumpJson(const nlohmann::json &value);
