/*
 * Turns the form into a top-level window; show() comes last because setWindowFlags() hides a
 * widget.
 */
#include "uniletwindowform.h"

#include "unilet/app/mainform.h"

using namespace unilet;

namespace uniletwindow {

void showAsClientWindow(TMainForm& form) {
    form.setWindowFlags(Qt::Window);
    form.ShowClientPanels();
    form.show();
}

} // namespace uniletwindow
