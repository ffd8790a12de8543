#pragma once

namespace ui {

// Shows the database wait cursor while it lives; the cursor comes back when
// it goes out of scope, also when an exception leaves the scope.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set = false;
};

} // namespace ui
