#pragma once
#include <QString>

// The flat blue desktop style of the main window and the settings dialog.
QString flat_blue_style();
