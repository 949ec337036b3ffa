// A window class for the layer's tests: its procedure records every message, lets a test hook
// each one, and validates paints unless told not to.
#pragma once

#include "platform/test_hooks.h"
#include "platform/windows.h"

#include <functional>
#include <vector>

namespace platform_test {

struct Recorded {
    platform::WindowHandle window;
    unsigned id;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    platform::DrawItemInfo drawItem;   // copied for msgDrawItem
};

struct Recorder {
    std::vector<Recorded> messages;
    std::function<bool(platform::WindowHandle, const platform::Message&, std::intptr_t&)> hook;
    bool validatePaints = true;

    std::vector<Recorded> of(unsigned id) const {
        std::vector<Recorded> out;
        for (const Recorded& r : messages)
            if (r.id == id) out.push_back(r);
        return out;
    }
    int indexOf(unsigned id) const {
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (messages[i].id == id) return static_cast<int>(i);
        return -1;
    }
};

Recorder& recorder();

// Registers "ZephosTestWindow" (and "ZephosTestChild") once.
void registerTestClasses();

// A visible top-level of the test class at (x, y) with the given frame size, the messages of
// its creation drained.
platform::WindowHandle makeTestWindow(int width = 320, int height = 240, const char* menuName = nullptr,
                                      const platform::Module* module = nullptr);

// Dispatches whatever is queued (posted messages, due paints) without waiting.
void drainMessages();

// A module holding a menu template for the tests.
const platform::Module& testModule();

}  // namespace platform_test
