/*
 * Declares the registrars that each add one endpoint family's handlers to the server; the handlers
 * capture app by reference, so app must outlive the server.
 */
#pragma once

#include <httplib.h>

#include "sandbox/app.hpp"

namespace quon::sandbox {

// One function per endpoint family; each registers its routes.
void add_auth_routes(httplib::Server& server, App& app);
void add_consent_routes(httplib::Server& server, App& app);
void add_session_routes(httplib::Server& server, App& app);
void add_campaign_routes(httplib::Server& server, App& app);
void add_paging_routes(httplib::Server& server, App& app);
void add_messaging_routes(httplib::Server& server, App& app);
void add_analytics_routes(httplib::Server& server, App& app);
void add_webhook_log_routes(httplib::Server& server, App& app);
void add_ai_webhook_routes(httplib::Server& server, App& app);
void add_control_routes(httplib::Server& server, App& app);

} // namespace quon::sandbox
