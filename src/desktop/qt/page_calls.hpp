#pragma once
// The page's calls as they reach the main thread: whether one may run at all
// (the document that sent it, its size, what the window's calls already hold
// while they wait), the one answer each gets, and where it runs: the
// program's command handler, or a framework command after the grants allow
// it, its arguments parsed on a worker when they are long.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/app.hpp"
#include "desktop/json_args.hpp"
#include "desktop/waiting_calls.hpp"
#include "desktop/qt/listeners.hpp"

namespace trelvo::desktop::qt {

class QtRuntime;
class QtWindow;

class PageCalls {
public:
    PageCalls(QtRuntime& runtime, CommandHandler handler, std::vector<Plugin> plugins);

    // One call from the page of `caller`. Main thread.
    void dispatch(QtWindow& caller, int64_t call_id, std::string name, std::string arguments);

private:
    using Share = std::shared_ptr<WaitingCalls::Share>;
    using Scopes = std::vector<const CommandScope*>;

    // Delivered on the main thread to the page load that asked, whatever
    // thread answers; the call stops counting as waiting then.
    Answer answer_for(const PageCallback& reply_to, Share share);
    void delivered(const PageCallback& reply_to, WaitingCalls::Share& share, bool ok, const std::string& text);
    Result<void> admit(const QtWindow& caller, const CallAccess& access, const std::string& name, WaitingCalls::Share& share,
                       std::size_t bytes);
    void run_own(const CallAccess& access, std::string name, std::string arguments, Answer answer);
    void run_framework(QtWindow& caller, const CallAccess& access, const PageCallback& reply_to, std::string name,
                       std::string arguments, Answer answer, Share share);
    void run_parsed(QtWindow& caller, const PageCallback& reply_to, Scopes scopes, const std::string& name,
                    Result<Args> args, Answer answer, Share share);
    void foreign_call(const QtWindow& caller, const std::string& name);

    QtRuntime& runtime_;
    CommandHandler handler_;
    std::vector<Plugin> plugins_;
    WaitingCalls waiting_;
    std::map<std::string, uint64_t, std::less<>> foreign_logged_;  // window -> its load last logged
};

}  // namespace trelvo::desktop::qt
