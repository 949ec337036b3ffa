// A drawing surface for tests: records every call with its arguments, answers the
// yes/no question from a script (No when the script is used up) and reports Escape
// from a scriptable function of the poll.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/drawing_surface.h"

namespace zephos::test {

enum class CallKind {
    clearAndRepaint,
    drawLine,
    drawColouredLine,
    drawText,
    askYesNo,
    setWaitCursor,
    restoreCursor,
    releaseTitlePicture,
    releasePicture,
    capturePicture,
    restorePicture,
};

struct RecordedCall {
    RecordedCall(CallKind kind, int x0 = 0, int y0 = 0, int x1 = 0, int y1 = 0,
                 Colour colour = {}, std::string text = {}, std::string caption = {})
        : kind(kind), x0(x0), y0(y0), x1(x1), y1(y1), colour(colour), text(std::move(text)),
          caption(std::move(caption)) {}
    CallKind kind;
    int x0, y0, x1, y1;  // line ends, or the text position in x0, y0
    Colour colour;
    std::string text;
    std::string caption;
};

class RecordingSurface : public DrawingSurface {
public:
    ClientSize size{640, 480};
    // Client size that capturePicture reports from its next call on (a resize while the
    // question box is up); empty keeps size.
    std::function<ClientSize()> sizeAtCapture;
    // Escape state of each poll; poll numbers count from 1. Empty: never pressed.
    std::function<int(int poll)> escapeScript;
    std::deque<bool> answers;  // Yes (true) or No for each question in turn
    std::function<void()> onClear;

    std::vector<RecordedCall> calls;
    int pollCount = 0;
    std::string lastText;  // the last text drawn, in any colour

    void clearAndRepaint() override {
        calls.push_back({CallKind::clearAndRepaint});
        if (onClear) onClear();
    }
    void drawLine(int x0, int y0, int x1, int y1) override {
        calls.push_back({CallKind::drawLine, x0, y0, x1, y1, black});
    }
    void drawColouredLine(int x0, int y0, int x1, int y1, Colour colour) override {
        calls.push_back({CallKind::drawColouredLine, x0, y0, x1, y1, colour});
    }
    void drawText(int x, int y, const char* text, Colour colour) override {
        calls.push_back({CallKind::drawText, x, y, 0, 0, colour, text});
        lastText = text;
    }
    ClientSize clientSize() override { return size; }
    int pollEscapeKey() override {
        ++pollCount;
        return escapeScript ? escapeScript(pollCount) : 0;
    }
    void setWaitCursor() override { calls.push_back({CallKind::setWaitCursor}); }
    void restoreCursor() override { calls.push_back({CallKind::restoreCursor}); }
    bool askYesNo(const char* text, const char* caption) override {
        calls.push_back({CallKind::askYesNo, 0, 0, 0, 0, black, text, caption});
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void releaseTitlePicture() override { calls.push_back({CallKind::releaseTitlePicture}); }
    void releasePicture() override { calls.push_back({CallKind::releasePicture}); }
    void capturePicture(WindowState& window) override {
        calls.push_back({CallKind::capturePicture});
        if (sizeAtCapture) size = sizeAtCapture();
        window.clientWidth = size.width;
        window.clientHeight = size.height;
    }
    void restorePicture(const WindowState&) override {
        calls.push_back({CallKind::restorePicture});
    }

    // Calls of one kind, in order.
    std::vector<RecordedCall> callsOf(CallKind kind) const {
        std::vector<RecordedCall> out;
        for (const RecordedCall& call : calls) {
            if (call.kind == kind) out.push_back(call);
        }
        return out;
    }
    int countOf(CallKind kind) const { return static_cast<int>(callsOf(kind).size()); }
};

}  // namespace zephos::test
