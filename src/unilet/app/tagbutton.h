#pragma once

#include <QPushButton>

namespace unilet {

// A push button that carries one number for its form, as the connect and the
// record buttons carry the window's connected and recording states (1 or 0).
class TTagButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    int Tag = 0;
};

} // namespace unilet
