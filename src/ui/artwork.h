#pragma once
// The program's own pictures, drawn at start-up: the 13 tool-bar icons, the
// logo, the seat-tile template and the sample screen picture.
#include <QIcon>
#include <QImage>
#include <QList>

QList<QIcon> draw_icons();          // indices 0..12 as the tool bar uses them
QImage draw_logo();                 // 200 x 75
QImage draw_student_picture();      // 180 x 180, a student's face with a headset
QImage draw_sample_screen();        // 1920 x 1080
