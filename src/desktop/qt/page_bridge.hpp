#pragma once
// How a page reaches the native side: the web channel's script and a
// bootstrap that seals the channel's transport (no message longer than any
// call may be) and opens the channel (as window.__TRELVO__, for pages of our
// own origin only), injected before the page's own scripts, and the channel
// with the one transport object that carries every call and answer. Each
// document first presents itself to the page (WebPage::document_presented).

#include <QUrl>

#include <string>

#include "desktop/qt/transport.hpp"
#include "desktop/qt/web_page.hpp"

namespace trelvo::desktop::qt {

// Installs the scripts and the channel on `page`; the transport it returns is
// owned by the page. Main thread.
Transport* install_page_bridge(WebPage& page, const std::string& label, Transport::Dispatch dispatch);

// The address of a page of the application's own origin.
QUrl page_url(const std::string& url);

}  // namespace trelvo::desktop::qt
