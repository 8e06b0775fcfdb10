#pragma once

namespace unilet {
class TMainForm;
}

namespace uniletwindow {

// Shows the window as a top-level window with every panel an embedding client shows: the host list, the camera
// and splitter controls, the playback panel and the status bar. The uniletwindow program and its tests share it,
// so the tests see the window that operators try by hand.
void showAsClientWindow(unilet::TMainForm& form);

} // namespace uniletwindow
