#include "host/window.h"

#include <iostream>

namespace tarvolo::host {
int runWindow(engine::Engine&, const WindowOptions&) {
    std::cerr << "window: not built yet\n";
    return 1;
}
}  // namespace tarvolo::host
