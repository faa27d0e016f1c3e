// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ReadingOrder.h"

#include <algorithm>
#include <iterator>
#include <utility>

// JUCE's isShowing() and isEnabled() also take the parents into account, so a control in a hidden
// or disabled parent is refused.
bool canTakeKeyboardFocus (const juce::Component& control)
{
    return control.isShowing() && control.isEnabled() && control.getWantsKeyboardFocus();
}

// The pointers are not owned. Each must be non-null and outlive this object, because step()
// dereferences them.
ReadingOrder::ReadingOrder (std::vector<juce::Component*> controlsInOrder)
    : controls (std::move (controlsInOrder))
{
}

juce::Component* ReadingOrder::getDefaultComponent (juce::Component* parentComponent)
{
    const auto all = getAllComponents (parentComponent);
    return all.empty() ? nullptr : all.front();
}

juce::Component* ReadingOrder::getNextComponent (juce::Component* current)
{
    return step (current, 1);
}

juce::Component* ReadingOrder::getPreviousComponent (juce::Component* current)
{
    return step (current, -1);
}

// Filtered afresh at each call, in listed order. A control nested at any depth below the parent
// counts; a null parent gives an empty list.
std::vector<juce::Component*> ReadingOrder::getAllComponents (juce::Component* parentComponent)
{
    std::vector<juce::Component*> all;

    if (parentComponent != nullptr)
        std::copy_if (controls.begin(), controls.end(), std::back_inserter (all),
                      [parentComponent] (const juce::Component* control)
                      { return parentComponent->isParentOf (control) && canTakeKeyboardFocus (*control); });

    return all;
}

juce::Component* ReadingOrder::step (const juce::Component* current, int direction) const
{
    const auto place = std::find (controls.begin(), controls.end(), current);
    if (place == controls.end())
        return nullptr;

    const auto count = static_cast<int> (controls.size());
    const auto from = static_cast<int> (place - controls.begin());

    // The offset stops short of count, so current is never its own successor and a list of one
    // gives null.
    for (int offset = 1; offset < count; ++offset)
    {
        // The remainder of a negative number is negative in C++, hence the added count: from place
        // 0 of 4 going back, -1 becomes 3.
        auto* candidate =
            controls[static_cast<std::size_t> (((from + direction * offset) % count + count) % count)];
        if (canTakeKeyboardFocus (*candidate))
            return candidate;
    }

    return nullptr;
}
