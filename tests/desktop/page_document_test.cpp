// Which document of a page is answered: the one that presents itself at the
// page's own address after a load of it, or after its renderer ended; any
// other is refused once, until the page is loaded again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/page_document.hpp"

namespace trelvo::desktop {
namespace {

using Verdict = PageDocument::Verdict;

enum class Event { Load, RendererEnded, PresentedAtPage, PresentedElsewhere, Leaving, Replaced, LoadEnded };

struct Step {
    Event event;
    Verdict verdict = Verdict::Keep;  // for the events that judge
    bool answers = false;             // afterwards
};

struct Story {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Story& s, std::ostream* os) { *os << s.name; }

class Documents : public ::testing::TestWithParam<Story> {};

TEST_P(Documents, AnswerOnlyTheApplicationsPage) {
    PageDocument document;
    int n = 0;
    for (const auto& step : GetParam().steps) {
        ++n;
        Verdict verdict = Verdict::Keep;
        switch (step.event) {
            case Event::Load: document.load_started(); break;
            case Event::RendererEnded: document.renderer_ended(); break;
            case Event::PresentedAtPage: verdict = document.presented(true); break;
            case Event::PresentedElsewhere: verdict = document.presented(false); break;
            case Event::Leaving: document.leaving(); break;
            case Event::Replaced: verdict = document.replaced(); break;
            case Event::LoadEnded: verdict = document.load_ended(); break;
        }
        EXPECT_EQ(verdict, step.verdict) << "step " << n;
        EXPECT_EQ(document.answers(), step.answers) << "step " << n;
    }
}

constexpr auto Refuse = Verdict::Refuse;
constexpr auto Keep = Verdict::Keep;

INSTANTIATE_TEST_SUITE_P(
    Stories, Documents,
    ::testing::Values(
        Story{"the_page_after_its_load",
              {{Event::Load}, {Event::PresentedAtPage, Keep, true}, {Event::LoadEnded, Keep, true}}},
        // The engine's first document, before anything was loaded, is nothing to refuse.
        Story{"nothing_before_the_first_load",
              {{Event::PresentedElsewhere}, {Event::Replaced}, {Event::Load}, {Event::PresentedAtPage, Keep, true}}},
        // A document a script made out of a javascript: URL keeps the page's
        // address but came without a load.
        Story{"a_document_that_came_without_a_load",
              {{Event::Load},
               {Event::PresentedAtPage, Keep, true},
               {Event::PresentedAtPage, Refuse, false},
               {Event::PresentedAtPage, Keep, false},
               {Event::Load},
               {Event::PresentedAtPage, Keep, true}}},
        // Its own scripts run before it can present itself; the page it
        // replaces says it goes first.
        Story{"a_document_whose_scripts_run_before_it_presents_itself",
              {{Event::Load},
               {Event::PresentedAtPage, Keep, true},
               {Event::Leaving, Keep, false},
               {Event::PresentedAtPage, Refuse, false}}},
        Story{"the_page_going_for_a_load_of_itself",
              {{Event::Load},
               {Event::PresentedAtPage, Keep, true},
               {Event::Load},
               {Event::Leaving},
               {Event::PresentedAtPage, Keep, true}}},
        Story{"the_page_gone_and_nothing_in_its_place",
              {{Event::Load}, {Event::PresentedAtPage, Keep, true}, {Event::Leaving}, {Event::LoadEnded, Refuse}}},
        Story{"a_load_that_shows_something_else",
              {{Event::Load}, {Event::PresentedElsewhere, Refuse, false}, {Event::Replaced, Keep, false}}},
        // about:blank, another origin, an engine error page: refused once.
        Story{"replaced_by_what_cannot_be_the_page",
              {{Event::Load},
               {Event::PresentedAtPage, Keep, true},
               {Event::Replaced, Refuse, false},
               {Event::PresentedElsewhere, Keep, false},
               {Event::LoadEnded, Keep, false}}},
        // The old document's calls wait for nothing: the load replaces it.
        Story{"nothing_answered_while_a_load_runs",
              {{Event::Load}, {Event::PresentedAtPage, Keep, true}, {Event::Load, Keep, false}}},
        Story{"a_load_that_ends_without_its_document",
              {{Event::Load}, {Event::PresentedAtPage, Keep, true}, {Event::Load}, {Event::LoadEnded, Refuse, false}}},
        // The load a renderer's end broke off ends without a document, and
        // the engine may bring the page back without a new load.
        Story{"the_page_back_after_its_renderer_ended",
              {{Event::Load},
               {Event::PresentedAtPage, Keep, true},
               {Event::RendererEnded},
               {Event::LoadEnded},
               {Event::PresentedAtPage, Keep, true}}},
        Story{"a_renderer_end_while_refused",
              {{Event::Load},
               {Event::Replaced, Refuse},
               {Event::RendererEnded},
               {Event::PresentedElsewhere, Refuse},
               {Event::Load},
               {Event::PresentedAtPage, Keep, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvo::desktop
