// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the program icon that platform/wx draws in code as the PNGs the package installs, one
// per size: 16.png, 24.png, ... in FOLDER. The toolkit draws only on a display:
//
//   xvfb-run -a build/packaging/write-program-icons packaging/icons
//
// The window tests check that the committed PNGs are still the icon drawn in code.
#include <cstdio>
#include <string>

#include <wx/image.h>

#include "platform/ui/WindowFrontEnd.h"
#include "platform/wx/ProgramIcon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write-program-icons FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    int toolkitArgc = 1;
    std::string whyNot;
    auto frontEnd = platform::ui::makeWindowFrontEnd(toolkitArgc, argv, whyNot);
    if (!frontEnd) {
        std::fprintf(stderr, "write-program-icons: no window toolkit: %s\n", whyNot.c_str());
        return 1;
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // The sizes the package installs, from packaging/CMakeLists.txt.
    for (int size : {PROGRAM_ICON_SIZES}) {
        const std::string path = folder + "/" + std::to_string(size) + ".png";
        if (!platform::wx::ProgramIcon::image(size).SaveFile(path, wxBITMAP_TYPE_PNG)) {
            std::fprintf(stderr, "write-program-icons: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
