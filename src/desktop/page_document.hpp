#pragma once
// Which document the main frame of a page shows, as far as the native side
// can tell. Only a document that presents itself at the page's own address
// right after a load of that address was let through (or after the renderer
// ended, which the engine or the program answers with such a load) is the
// application's page, and only its calls are answered. Anything else that
// takes the main frame (a document a script made out of a javascript: URL,
// about:blank, an error page, a load that ended without a document) is
// refused once, and the page is to be loaded again.

namespace trelvo::desktop {

class PageDocument {
public:
    enum class Verdict { Keep, Refuse };

    // A load of the page's own address was let through: its document is awaited.
    void load_started() { state_ = State::Awaited; }
    // The renderer behind the page ended; the document of the load that
    // brings it back is awaited.
    void renderer_ended();
    // A new document of the main frame presented itself; `at_page` says
    // whether its address is the page's own.
    Verdict presented(bool at_page);
    // The document shown is going (unloaded): nothing of it is answered
    // any more, and what follows it without a load is not the page.
    void leaving();
    // The main frame shows what cannot be the page: another origin, an error page.
    Verdict replaced();
    // A load ended without a document of its own (stopped, failed); the
    // load a renderer's end broke off is no news.
    Verdict load_ended();

    // The application's page is shown: its calls are answered.
    bool answers() const { return state_ == State::Page; }

private:
    enum class State {
        Unloaded,  // before the first load: nothing to refuse
        Awaited,   // a load of the page runs; its document has not presented itself
        Lost,      // the renderer ended; the document of a load that brings the page back is awaited
        Page,      // the application's page
        Left,      // the page went without a load to replace it (yet)
        Refused,   // something else was refused; the page is to be loaded again
    };
    Verdict refuse();

    State state_ = State::Unloaded;
};

}  // namespace trelvo::desktop
