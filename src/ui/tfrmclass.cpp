#include "ui/tfrmclass.h"

Tfrmclass::Tfrmclass(QWidget* parent) : QDialog(parent) {}
