/*
 * Holds the service name pointer for derived servers, without copying it.
 */
#include "network/server.h"

CServer::CServer(const CServiceName *pName) : m_pName(pName) {}

CServer::~CServer() = default;
