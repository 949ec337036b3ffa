// A drawing surface for tests: records every call with its arguments, answers the
// out-of-frame question from a script (No when the script is used up) and reports Escape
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
    beginRun,
    beginPass,
    drawLine,
    drawColouredLine,
    drawText,
    showWaitCursor,
    askRestartAtCoarserScale,
    endPass,
};

struct RecordedCall {
    RecordedCall(CallKind kind, int x0 = 0, int y0 = 0, int x1 = 0, int y1 = 0,
                 Colour colour = {}, std::string text = {})
        : kind(kind), x0(x0), y0(y0), x1(x1), y1(y1), colour(colour), text(std::move(text)) {}
    CallKind kind;
    int x0, y0, x1, y1;  // line ends, or the text position in x0, y0
    Colour colour;
    std::string text;
};

class RecordingSurface : public DrawingSurface {
public:
    ClientSize size{640, 480};
    // Client size taken at the next question or end of a pass, where the window reads its
    // size again (a resize while the question box is up); empty keeps size.
    std::function<ClientSize()> sizeAtCapture;
    // Escape state of each poll; poll numbers count from 1. Empty: never pressed.
    std::function<int(int poll)> escapeScript;
    std::deque<bool> answers;  // Yes (true) or No for each question in turn
    std::function<void()> onBeginPass;

    std::vector<RecordedCall> calls;
    int pollCount = 0;
    std::string lastText;  // the last text drawn, in any colour

    void beginRun() override { calls.push_back({CallKind::beginRun}); }
    void beginPass() override {
        calls.push_back({CallKind::beginPass});
        if (onBeginPass) onBeginPass();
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
    void showWaitCursor() override { calls.push_back({CallKind::showWaitCursor}); }
    bool askRestartAtCoarserScale() override {
        calls.push_back({CallKind::askRestartAtCoarserScale});
        if (sizeAtCapture) size = sizeAtCapture();
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void endPass() override {
        calls.push_back({CallKind::endPass});
        if (sizeAtCapture) size = sizeAtCapture();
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
