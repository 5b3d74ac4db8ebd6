// The libraries' own diagnostics land in the log at their level, never on
// standard error, which is kept for fatal start-up messages.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "agent/v1/agent.pb.h"
#include "lib/protobuf_messages.hpp"
#include "log/capture.hpp"

namespace {

// Points descriptor 2 at a temporary file while alive.
class StandardErrorCapture {
public:
    StandardErrorCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        restore();
        std::fclose(file_);
    }
    std::string text() {
        restore();
        std::string out(4096, '\0');
        std::rewind(file_);
        out.resize(std::fread(out.data(), 1, out.size(), file_));
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

TEST(LibraryMessages, ProtobufComplaintsGoToTheLog) {
    trelvo::lib::route_protobuf_messages();
    // Field 1 (the id, a string) holding bytes that are not UTF-8.
    const std::string wire("\x0a\x02\xff\xfe", 4);
    StandardErrorCapture err;
    trelvo::log::Capture capture;

    agent::v1::Notification notification;
    EXPECT_FALSE(notification.ParseFromString(wire));

    EXPECT_EQ(err.text(), "");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].target, "protobuf");
    EXPECT_EQ(records[0].level, trelvo::log::Level::Error);
    EXPECT_NE(records[0].message.find("invalid UTF-8"), std::string::npos) << records[0].message;
}

}  // namespace
