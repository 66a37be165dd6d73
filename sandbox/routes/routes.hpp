/*
 * Declares one registration function per endpoint family; each takes the HTTP server and the
 * shared App and attaches that family's handlers to the server. The functions shown elsewhere wrap
 * their handlers with authed(app, ...) and capture App by reference, so the App must outlive the
 * server.
 */
#pragma once

#include <httplib.h>

#include "sandbox/infra/app.hpp"

namespace quon::sandbox {

// One function per endpoint family; each registers its routes.
void add_auth_routes(httplib::Server& server, App& app);
void add_consent_routes(httplib::Server& server, App& app);
void add_session_routes(httplib::Server& server, App& app);
void add_campaign_routes(httplib::Server& server, App& app);
void add_campaign_report_routes(httplib::Server& server, App& app);
void add_contact_routes(httplib::Server& server, App& app);
void add_paging_routes(httplib::Server& server, App& app);
void add_call_routes(httplib::Server& server, App& app);
void add_call_aggregate_routes(httplib::Server& server, App& app);
void add_call_node_routes(httplib::Server& server, App& app);
void add_recording_routes(httplib::Server& server, App& app);
// Besides registering routes, this rewrites sip_dump_size on every stored call that has a capture
// when it is called, so it must run after the call data is in the store.
void add_sip_routes(httplib::Server& server, App& app);
void add_trigger_routes(httplib::Server& server, App& app);
void add_messaging_routes(httplib::Server& server, App& app);
void add_analytics_routes(httplib::Server& server, App& app);
void add_webhook_log_routes(httplib::Server& server, App& app);
void add_ai_webhook_routes(httplib::Server& server, App& app);
void add_control_routes(httplib::Server& server, App& app);
// AI call flows; the first also registers the second (runs, analytics, trigger).
void add_flow_routes(httplib::Server& server, App& app);
void add_flow_run_routes(httplib::Server& server, App& app);

} // namespace quon::sandbox
