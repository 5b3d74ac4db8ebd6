#pragma once
// The tray icon type argument of a page command: "Light" or "Dark", or the
// object form {"Light": null} / {"Dark": null}.

#include <string_view>

#include "base/error.hpp"
#include "desktop/json_args.hpp"
#include "helpers/tray_icon.hpp"

namespace trelvo::lib {

Result<helpers::TrayIconType> icon_type_arg(const desktop::Args& args, std::string_view key);

}  // namespace trelvo::lib
