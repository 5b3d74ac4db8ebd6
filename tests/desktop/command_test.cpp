// A command call is answered exactly once: by the handler, inline or from a
// task on another thread, or by the framework when nobody answers; and an
// answer that goes away unanswered, however it goes, rejects the call.

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "base/json_text.hpp"
#include "desktop/command.hpp"
#include "desktop/json_args.hpp"
#include "fake_desktop/call_probe.hpp"

namespace trelvo::desktop {
namespace {

using fake_desktop::CallProbe;

// The handler returns whether it claims the command; ok and text are the single answer expected.
struct DispatchCase {
    const char* name;
    std::function<bool(CommandCall&)> handler;
    bool ok;
    std::string text;
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class Dispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, AnswersExactlyOnce) {
    const auto& c = GetParam();
    CallProbe probe;
    // finish gets whether the handler claimed the call; as the cases show, an unclaimed,
    // unanswered call is rejected as not found, a claimed one left unanswered is rejected, and an
    // answer already given stands either way.
    probe.finish(c.handler(probe.call("get_thing", R"({"a":1})")));
    auto answers = probe.answers();
    // Whatever the handler did, exactly one answer is recorded.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].ok, c.ok);
    EXPECT_EQ(answers[0].text, c.text);
}

// The resolved_inline case expects {"z":1,"a":2} back with z still first, so the answer text goes
// through as given.
INSTANTIATE_TEST_SUITE_P(
    Calls, Dispatch,
    testing::Values(
        DispatchCase{"resolved_inline", [](CommandCall& c) { c.answer.resolve(R"({"z":1,"a":2})"); return true; },
                     true, R"({"z":1,"a":2})"},
        DispatchCase{"rejected_inline", [](CommandCall& c) { c.answer.reject("bad value"); return true; }, false,
                     "bad value"},
        DispatchCase{"second_answer_ignored",
                     [](CommandCall& c) {
                         // Only the first answer counts; the later reject and resolve are dropped.
                         c.answer.resolve("1");
                         c.answer.reject("late");
                         c.answer.resolve("2");
                         return true;
                     },
                     true, "1"},
        DispatchCase{"unknown_name", [](CommandCall&) { return false; }, false, "command get_thing not found"},
        DispatchCase{"handled_but_dropped", [](CommandCall&) { return true; }, false,
                     "the command ended without an answer"},
        DispatchCase{"answered_then_claimed_unknown", [](CommandCall& c) { c.answer.resolve("true"); return false; },
                     true, "true"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Answer, AnswersFromAnotherThreadAfterTheHandlerReturned) {
    CallProbe probe;
    std::thread worker;
    probe.finish([&](CommandCall& c) {
        // The answer is moved into a worker, and the handler returns before it is resolved; finish
        // must not reject the call while the answer still lives on the worker.
        worker = std::thread([r = std::move(c.answer)]() mutable { r.resolve("\"done\""); });
        return true;
    }(probe.call("dismiss_notification")));
    // Joining first makes sure the resolve has run before the answers are checked.
    worker.join();
    ASSERT_EQ(probe.answers().size(), 1u);
    EXPECT_EQ(probe.result(), "\"done\"");
}

// Every way an answer can go away unanswered, after the handler kept it.
struct DropCase {
    const char* name;
    // The answer is taken by value, so each drop owns it and decides how it goes away.
    std::function<void(Answer)> drop;
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class Drops : public testing::TestWithParam<DropCase> {};

TEST_P(Drops, RejectOnce) {
    CallProbe probe;
    std::optional<Answer> kept;
    probe.finish([&](CommandCall& c) {
        // The answer is kept outside the handler, so it outlives finish unanswered.
        kept.emplace(std::move(c.answer));
        return true;
    }(probe.call("get_latest_health")));
    // While the kept answer is alive, the call has no answer yet.
    EXPECT_TRUE(probe.answers().empty());
    // The drop consumes the answer; the reset then destroys the moved-from shell, which must not
    // add a second rejection, as the count of one checks.
    GetParam().drop(std::move(*kept));
    kept.reset();
    ASSERT_EQ(probe.answers().size(), 1u);
    EXPECT_EQ(probe.rejection(), "the command ended without an answer");
}

// Assigning a new Answer over a kept one drops the old one, which must reject like a destroyed
// one.
INSTANTIATE_TEST_SUITE_P(
    Answers, Drops,
    testing::Values(
        DropCase{"destroyed", [](Answer) {}},
        DropCase{"replaced_by_another", [](Answer a) { a = Answer(); }},
        DropCase{"task_that_throws",
                 [](Answer a) {
                     // The throw leaves the answer unused; the task owns it, and when the task is
                     // destroyed at the end of this lambda the call must still be rejected.
                     std::move_only_function<void()> task = [a = std::move(a)] { throw std::runtime_error("boom"); };
                     try {
                         task();
                     } catch (const std::runtime_error&) {
                     }
                 }},
        DropCase{"moved_then_dropped_on_another_thread",
                 [](Answer a) { std::thread([a = std::move(a)] {}).join(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Args, DecodesKeysAndNamesTheFaultyOne) {
    // Here 512.4 is a number but not an integer, and n is an explicit null.
    auto args = Args::parse("resize_window", R"({"width":340,"height":512.4,"name":"x","flag":true,"n":null})");
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->number("width"), 340.0);
    EXPECT_EQ(args->number("height"), 512.4);
    EXPECT_EQ(args->integer("width"), 340);
    EXPECT_EQ(args->text("name"), "x");
    EXPECT_EQ(args->flag("flag"), true);
    // A null value and a missing key both give an empty optional text, not an error.
    EXPECT_EQ(args->optional_text("n").value(), std::nullopt);
    EXPECT_EQ(args->optional_text("absent").value(), std::nullopt);

    auto message = [](auto r) { return r ? std::string("ok") : r.error().message; };
    // Each message names the key and the command, then what was wrong.
    EXPECT_EQ(message(args->number("name")), "invalid args `name` for command `resize_window`: expected a number");
    EXPECT_EQ(message(args->number("depth")), "invalid args `depth` for command `resize_window`: missing required key");
    EXPECT_EQ(message(args->integer("height")), "invalid args `height` for command `resize_window`: expected an integer");
    EXPECT_EQ(message(args->optional_flag("name")), "invalid args `name` for command `resize_window`: expected a boolean");

    // Arrays, bare strings, numbers and broken text are all refused, since arguments must form an
    // object.
    for (const char* bad : {"[1,2]", "\"text\"", "{\"a\":", "42"}) {
        EXPECT_FALSE(Args::parse("c", bad).has_value()) << bad;
    }
    // An empty body, null and an empty object all count as no arguments.
    for (const char* empty : {"", "null", "{}"}) {
        EXPECT_TRUE(Args::parse("c", empty).has_value()) << empty;
    }
}

TEST(Json, DumpKeepsKeyOrderAndSurvivesBadUtf8) {
    auto parsed = Json::parse(R"({"z":1,"a":{"y":2,"b":3}})");
    // The dump keeps the keys in the order they were parsed, nested objects included.
    EXPECT_EQ(json_text(parsed), R"({"z":1,"a":{"y":2,"b":3}})");
    // The byte \xff is not valid UTF-8 and comes out as U+FFFD, encoded EF BF BD, instead of
    // failing the dump.
    EXPECT_EQ(json_string("bad \xff byte"), "\"bad \xEF\xBF\xBD byte\"");
}

}  // namespace
}  // namespace trelvo::desktop
