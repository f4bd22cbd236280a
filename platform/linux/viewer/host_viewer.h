// What the host's main() tells the viewer's platform layer.
#pragma once

namespace host_viewer {

// The file name from the command line, for the window's title
// ("mojiview - NAME"); nullptr when there is none.
void remember_file_name(const char* name);

// The window title made from it (UTF-8: bytes that are not become '?').
const char* window_title();

} // namespace host_viewer
