/*
 * Reads this process's settings and builds from them a Registry with two filtered outputs:
 * standard output, coloured unless NO_COLOR is set and non-empty, and a daily file in a folder
 * below the home folder. build_registry follows a fixed order and returns the first error it
 * meets. Each output gets its own RecordFormatter and its own Filter, both built from the same
 * variable.
 */
#include "log/outputs.hpp"

#include <system_error>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "log/record_formatter.hpp"
#include "log/stream_sink.hpp"
#include "log/utc_daily_file_sink.hpp"
#include "platform/user.hpp"

namespace trelvo::log {
namespace {

// The view points into the caller's string and stays valid only while the settings live.
std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

std::shared_ptr<FilteredSink> output(Filter filter, std::shared_ptr<spdlog::sinks::sink> sink, bool colour) {
    // The formatter is set on the inner sink before it is wrapped in its filter.
    sink->set_formatter(std::make_unique<RecordFormatter>(colour));
    return std::make_shared<FilteredSink>(std::move(filter), std::move(sink));
}

}  // namespace

OutputSettings system_output_settings() {
    return OutputSettings{
        .filter_variable = platform::env("SPDLOG_LEVEL"),
        .no_color = platform::env("NO_COLOR"),
        .login_name = platform::login_name(),
        .home = platform::home_dir(),
    };
}

std::filesystem::path log_folder(const std::filesystem::path& home) {
    return home / "Library" / "Logs" / "com.brevint.trelvo";
}

std::string log_file_prefix(const Result<std::string>& login_name) {
    // Falls back to "unknown" when the name could not be read, is empty or is not valid UTF-8; an
    // error result gives "pelvoke-ui_unknown.log".
    bool usable = login_name && !login_name->empty() && is_valid_utf8(*login_name);
    return fmt::format("pelvoke-ui_{}.log", usable ? *login_name : std::string("unknown"));
}

Result<std::unique_ptr<Registry>> build_registry(const OutputSettings& settings) {
    // The variable is parsed once for each output, because each FilteredSink owns its Filter; a
    // bad variable fails here, at the first parse.
    auto stdout_filter = Filter::for_output(as_view(settings.filter_variable));
    if (!stdout_filter) return std::unexpected(stdout_filter.error());
    auto file_filter = Filter::for_output(as_view(settings.filter_variable));
    if (!file_filter) return std::unexpected(file_filter.error());

    const std::string prefix = log_file_prefix(settings.login_name);
    if (!settings.home) return fail("Could not find home directory");
    const auto folder = log_folder(*settings.home);
    std::error_code ec;
    // create_directories reports no error when the folder already exists.
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(fmt::format("cannot create log folder {}: {}", folder.string(), ec.message()));

    // The file sink receives the folder, the file prefix, the file limit and the same clock the
    // registry uses.
    auto file = UtcDailyFileSink::open(folder, prefix, max_log_files, settings.clock);
    if (!file) return std::unexpected(file.error());

    // Colour is turned off only when NO_COLOR is set to a non-empty value; unset or empty keeps it
    // on. The file output is never coloured.
    const bool colour = !(settings.no_color && !settings.no_color->empty());
    std::vector<std::shared_ptr<FilteredSink>> outputs{
        output(std::move(*stdout_filter), std::make_shared<StreamSink>(settings.standard_output), colour),
        output(std::move(*file_filter), std::move(*file), false),
    };
    return std::make_unique<Registry>(std::move(outputs), settings.clock);
}

}  // namespace trelvo::log
