// Whether an HTTP request to the admin interface comes from this machine's
// own pages: its Host names a loopback address or localhost (a page of
// another site that has its name resolve to 127.0.0.1 still sends its own
// name), and a browser's Origin, when sent, is that same host. Used by every
// route that changes something.
#pragma once

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

bool IsOwnSite(const httplib::Request &request);
// When the request is not of the own site: a 403 answer in *pResponse, and true.
bool RefuseOtherSites(const httplib::Request &request, httplib::Response *pResponse);
