#pragma once
// The application: runs the main window modally and ends with it.

#include <string>
#include <vector>

#include <wx/app.h>

namespace picarta::app {

class CMainApp : public wxApp {
public:
    // Shows the main window and returns false once it has closed, so that
    // no message loop follows and the program ends.
    bool OnInit() override;

    // Full paths of pictures the window adds to its list once it is shown,
    // as its add button adds the files chosen in the open dialog.
    void setStartPictures(std::vector<std::string> paths) { startPictures_ = std::move(paths); }

private:
    std::vector<std::string> startPictures_;
};

}  // namespace picarta::app
