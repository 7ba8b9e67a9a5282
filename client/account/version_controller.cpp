/*
 * Fetches a JSON version file and puts up an update alert when the running version equals neither
 * of the two it names. Enabling the component starts the fetch routine, which waits for the
 * request and hands the body to Processjson, where the versions are compared and the dialog is
 * filled and shown. The dialog's button is answered separately, by opening the store page and
 * quitting.
 */
#include "account/version_controller.h"

#include <boost/json/parse.hpp>

#include "account/login_controller.h"
#include "backend/app_settings.h"
#include "backend/platform.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/net/web_request.h"
#include "wallet/alert_dialog.h"

namespace tarvolo {
namespace {

// The last "/"-separated part of an address: the file name the messages print.
std::string fileName(const std::string& address) {
    const auto slash = address.rfind('/');
    return slash == std::string::npos ? address : address.substr(slash + 1);
}

// A missing member and one that is not a string both read as empty, so an unquoted 1.2 is not seen
// as "1.2".
std::string member(const boost::json::object& o, const char* name) {
    const auto* v = o.if_contains(name);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

}  // namespace

VersionController::VersionController()
    : versionUrl_(AppSettings::current().get("versionFileUrl")) {}

void VersionController::onEnable() { fetching_ = startRoutine(fetch(versionUrl_)); }

engine::Routine VersionController::fetch(std::string address) {
    auto request = engine::net::WebRequest::get(address).setTimeout(30).send();
    co_await engine::net::untilDone(request);
    // Other results go on to the parser, which turns away a body that is not a JSON object.
    if (request.result() == engine::net::RequestResult::ConnectionError) {
        engine::logInfo(fileName(address) + ": Error: " + request.error());
        co_return;
    }
    Processjson(request.text());
}

void VersionController::Processjson(const std::string& jsonString) {
    boost::system::error_code ec;
    auto parsed = boost::json::parse(jsonString, ec);
    if (ec || !parsed.is_object()) {
        // Not a version file at all (a proxy's page, a cut reply): like a network error.
        engine::logInfo(fileName(versionUrl_) + ": Error: the reply is not a JSON object");
        return;
    }
    const auto& file = parsed.as_object();
    const std::string& version = platform::appVersion();
    // This tests equality, not order: with 1.5 and 1.4 in the file, both 1.3 and 1.6 get the
    // alert.
    if (member(file, "new_version") == version || member(file, "old_version") == version) return;
    auto* dialog = alertDialog.get();
    if (!dialog) return;
    if (auto* alert = dialog->getComponent<AlertDialog>()) alert->setMessage(updateMessage);
    dialog->setActive(true);
}

void VersionController::onAlertOKBtn() {
    platform::openUrl(kStoreDetailsUrl);
    platform::quitApplication();
}

}  // namespace tarvolo
