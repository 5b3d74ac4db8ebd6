/*
 * Implements the page's path commands with std::filesystem, using the host's path syntax. Most of
 * them work on the text alone; resolve also reads the process's current directory, and
 * resolve_directory asks Qt's standard locations and the runtime. Each answer is a native path
 * string.
 */
#include "desktop/qt/command_handlers.hpp"

#include <QStandardPaths>

#include <filesystem>
#include <map>

#include "desktop/qt/runtime.hpp"

namespace trelvo::desktop::qt {
namespace commands {

namespace fs = std::filesystem;

Result<Json> path_basename(const Args& args, FrameworkCall&) {
    TRY(path, args.text("path"));
    TRY(ext, args.optional_text("ext"));
    std::string name = fs::path(path).filename().string();
    // A path ending in a separator, such as "a/b/", or an empty path has an empty filename, so it
    // fails here.
    if (name.empty()) return fail("the path has no final component: " + path);
    // The suffix is cut only when something is left: "dir/report.txt" with ".txt" gives "report",
    // but "dir/.txt" stays ".txt".
    if (ext && !ext->empty() && name.ends_with(*ext) && name.size() > ext->size()) name.resize(name.size() - ext->size());
    return Json(name);
}

Result<Json> path_dirname(const Args& args, FrameworkCall&) {
    TRY(path, args.text("path"));
    fs::path p(path);
    // The root "/" is its own parent, and a bare name like "file" has no parent, so both fail
    // instead of answering the root again or "".
    if (!p.has_parent_path() || p.parent_path() == p) return fail("the path has no parent: " + path);
    return Json(p.parent_path().string());
}

Result<Json> path_extname(const Args& args, FrameworkCall&) {
    TRY(path, args.text("path"));
    std::string ext = fs::path(path).extension().string();
    // extension() gives "." for a name ending in a dot and "" for a dotfile like ".bashrc", so
    // anything shorter than two characters counts as no extension; otherwise the dot is dropped:
    // "a.tar.gz" gives "gz".
    if (ext.size() < 2) return fail("the path has no extension: " + path);
    return Json(ext.substr(1));
}

Result<Json> path_is_absolute(const Args& args, FrameworkCall&) {
    TRY(path, args.text("path"));
    return Json(fs::path(path).is_absolute());
}

Result<Json> path_join(const Args& args, FrameworkCall&) {
    TRY(parts, text_list(args, "paths"));
    fs::path out;
    // operator/= starts over at an absolute part, so ["a", "/b", "c"] gives "/b/c"; an empty list
    // gives "".
    for (const auto& p : parts) out /= p;
    return Json(out.string());
}

Result<Json> path_normalize(const Args& args, FrameworkCall&) {
    TRY(path, args.text("path"));
    std::string out = fs::path(path).lexically_normal().string();
    // lexically_normal keeps a trailing separator ("a/b/" stays "a/b/"). It is trimmed unless the
    // whole result is "/", and an empty path answers ".".
    if (out.size() > 1 && out.ends_with('/')) out.pop_back();
    return Json(out.empty() ? "." : out);
}

Result<Json> path_resolve(const Args& args, FrameworkCall&) {
    TRY(parts, text_list(args, "paths"));
    // Parts are appended to the current directory and ".." is folded as text, without touching the
    // disk: ["a", "../b"] from /home/u gives /home/u/b.
    fs::path out = fs::current_path();
    for (const auto& p : parts) out /= p;
    std::string text = out.lexically_normal().string();
    if (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return Json(text);
}

Result<Json> path_resolve_directory(const Args& args, FrameworkCall& c) {
    TRY(directory, args.text("directory"));
    TRY(sub, args.optional_text("path"));
    // The app's identifier names the app's own folder under the generic config, data and cache
    // locations.
    const std::string app = c.runtime.context().config.identifier;
    auto standard = [](QStandardPaths::StandardLocation l) {
        return fs::path(QStandardPaths::writableLocation(l).toStdString());
    };
    // These plain user folders are looked up only after none of the named app and resource cases
    // below match; "config" here has no identifier joined to it.
    static const std::map<std::string, QStandardPaths::StandardLocation, std::less<>> kStandard{
        {"home", QStandardPaths::HomeLocation},         {"temp", QStandardPaths::TempLocation},
        {"config", QStandardPaths::GenericConfigLocation}, {"data", QStandardPaths::GenericDataLocation},
        {"cache", QStandardPaths::GenericCacheLocation}, {"desktop", QStandardPaths::DesktopLocation},
        {"document", QStandardPaths::DocumentsLocation}, {"download", QStandardPaths::DownloadLocation},
        {"picture", QStandardPaths::PicturesLocation},  {"video", QStandardPaths::MoviesLocation},
        {"audio", QStandardPaths::MusicLocation},       {"font", QStandardPaths::FontsLocation},
    };
    fs::path base;
    if (directory == "resource") {
        base = c.runtime.resource_dir();
    } else if (directory == "appConfig") {
        base = standard(QStandardPaths::GenericConfigLocation) / app;
    } else if (directory == "appData" || directory == "appLocalData") {
        base = standard(QStandardPaths::GenericDataLocation) / app;
    } else if (directory == "appCache") {
        base = standard(QStandardPaths::GenericCacheLocation) / app;
    } else if (directory == "appLog") {
        // appLog is always built as Library/Logs/<identifier> under the home folder, whatever the
        // platform.
        base = standard(QStandardPaths::HomeLocation) / "Library" / "Logs" / app;
    } else if (auto it = kStandard.find(directory); it != kStandard.end()) {
        base = standard(it->second);
    } else {
        return fail("unknown base directory: " + directory);
    }
    // An empty base is refused, for example a plain location that Qt's writableLocation cannot
    // determine, or an empty resource dir.
    if (base.empty()) return fail("the base directory " + directory + " is not known here");
    if (sub && !sub->empty()) {
        fs::path rel(*sub);
        if (rel.is_absolute()) return fail("the path must be relative: " + *sub);
        // A relative subpath is joined and the whole result normalised as text: appData with
        // "logs/a.txt" gives <data>/<identifier>/logs/a.txt.
        base /= rel;
    }
    return Json(base.lexically_normal().string());
}

}  // namespace commands

}  // namespace trelvo::desktop::qt
