// Records every ribbon command the user clicks in the action log of the error
// report, by the item's component name, before the command runs.
#pragma once

class Bar_Manager;

// Tracks the items of manager that have a click handler; items added later are
// not tracked. GUI thread; called once, at the end of the main window's construction.
void track_ribbon_clicks(Bar_Manager& manager);
