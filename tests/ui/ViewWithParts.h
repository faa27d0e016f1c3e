// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/SessionParts.h"
#include "ui/MeditationView.h"

/** The parts a view works on, as a base of ViewWithParts, so that they are built before the view and
    outlive it. */
struct PartsOfAView
{
    SessionParts parts;
};

/** A view on parts of its own, built as the application builds them: destroying it closes the view,
    then its parts, as a quit does. */
struct ViewWithParts : PartsOfAView, MeditationView
{
    ViewWithParts()
        : MeditationView (parts.engine, parts.output, parts.choices, parts.journal)
    {
    }
};
