/*
 * Keeps one append-only descriptor open on the file named for the current UTC day, and moves to a
 * new file when a record's time stamp falls on another day. open begins the first file from the
 * clock. sink_it_ calls begin_file again when no file is open or the day has changed. Each
 * successful begin_file prunes older dated files of the same prefix. fd_ and day_ change only
 * together, after the new file has opened.
 */
#include "log/utc_daily_file_sink.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace trelvo::log {
namespace {

// Length of the date part alone; remove_oldest adds the prefix and the dot to get the whole name's
// length.
constexpr std::size_t date_length = 10;  // YYYY-MM-DD

bool is_date(std::string_view text) {
    if (text.size() != date_length) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the shape is checked: dashes at 4 and 7, digits elsewhere. So 9999-99-99 passes and
        // 9999/99/99 fails at index 4.
        bool dash = i == 4 || i == 7;
        if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
    }
    return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        // An interrupted write is retried. A short write moves the pointer on and loops for the
        // rest.
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes or any other error gives up, and the rest of the record is lost.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string daily_file_name(std::string_view prefix, std::chrono::sys_days day) {
    std::chrono::year_month_day date{day};
    return fmt::format("{}.{:04}-{:02}-{:02}", prefix, static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

Result<std::shared_ptr<UtcDailyFileSink>> UtcDailyFileSink::open(std::filesystem::path folder, std::string prefix,
                                                                 std::size_t max_files, Clock clock) {
    std::shared_ptr<UtcDailyFileSink> sink(new UtcDailyFileSink(std::move(folder), std::move(prefix), max_files));
    // Flooring a system_clock time to days gives the UTC date, since system_clock counts from the
    // UTC epoch.
    auto begun = sink->begin_file(std::chrono::floor<std::chrono::days>(clock()));
    if (!begun) return std::unexpected(begun.error());
    return sink;
}

UtcDailyFileSink::UtcDailyFileSink(std::filesystem::path folder, std::string prefix, std::size_t max_files)
    : folder_(std::move(folder)), prefix_(std::move(prefix)), max_files_(max_files) {}

UtcDailyFileSink::~UtcDailyFileSink() {
    if (fd_ >= 0) ::close(fd_);
}

void UtcDailyFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    // By the record's own time stamp, so a record never lands in the file of
    // another day than the one it shows.
    const auto today = std::chrono::floor<std::chrono::days>(msg.time);
    // Until the new day's file opens, records are dropped; each record retries.
    if ((fd_ < 0 || today != day_) && !begin_file(today)) return;
    spdlog::memory_buf_t text;
    formatter_->format(msg, text);
    (void)write_all(fd_, text.data(), text.size());
}

Result<void> UtcDailyFileSink::begin_file(std::chrono::sys_days day) {
    const auto path = path_for(day);
    // O_APPEND continues an existing file of the day; O_CLOEXEC keeps spawned children from
    // inheriting the log file.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail(fmt::format("cannot open log file {}: {}", path.string(), std::strerror(errno)));
    // The old file closes only once the new one has opened. On failure fd_ and day_ stay as they
    // were, so the next record retries.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    day_ = day;
    // Runs after day_ is updated, so remove_oldest spares the file just opened.
    prune();
    return {};
}

void UtcDailyFileSink::prune() const {
    try {
        remove_oldest();
    } catch (const std::exception&) {
        // Old files stay when the folder cannot be read; the next new file retries.
    }
}

void UtcDailyFileSink::remove_oldest() const {
    std::error_code ec;
    std::vector<std::string> dated;
    const std::string current = path_for(day_).filename().string();
    // Passing ec means a folder that cannot be opened yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
        std::string name = entry.path().filename().string();
        if (name.size() != prefix_.size() + 1 + date_length || !name.starts_with(prefix_) ||
            name[prefix_.size()] != '.' || !is_date(std::string_view(name).substr(prefix_.size() + 1)))
            continue;
        if (name != current) dated.push_back(std::move(name));
    }
    // The current file counts towards the maximum and is never removed.
    const std::size_t keep_others = max_files_ > 0 ? max_files_ - 1 : 0;
    if (dated.size() <= keep_others) return;
    // Name order equals date order, because every kept name has the same prefix followed by a
    // fixed-width date.
    std::sort(dated.begin(), dated.end());
    // With max_files 7 and nine other dated files, keep_others is 6 and excess is 3, so the three
    // earliest go. With max_files 0, every other dated file is removed.
    const std::size_t excess = dated.size() - keep_others;
    for (std::size_t i = 0; i < excess; ++i) std::filesystem::remove(folder_ / dated[i], ec);
}

std::filesystem::path UtcDailyFileSink::path_for(std::chrono::sys_days day) const {
    return folder_ / daily_file_name(prefix_, day);
}

}  // namespace trelvo::log
