#pragma once
// The capture of a sound recording: the platform's default audio input
// writing a WAV file (the window's FMicrophone).
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

// Thrown by a capture's record() and stop() when its own file cannot be
// written (the folder it is in is read-only or gone, the disk is full): not
// a fault of the sound device, and the window says so.
struct CaptureFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The audio capture of a running sound recording (the window's FMicrophone):
// the platform's default audio input writing a WAV file.
struct RecordingState {
    virtual ~RecordingState() = default;
    // The file the capture writes to; set before record().
    virtual void setOutputLocation(const QString& file) = 0;
    // Starts capturing; throws CaptureFileError when the file cannot be
    // made, std::runtime_error with the reason for other failures.
    virtual void record() = 0;
    // Stops capturing and completes the file; throws std::runtime_error
    // (CaptureFileError when the file cannot be completed).
    virtual void stop() = 0;
    // True from a successful record() until stop() (or until the device gives up).
    virtual bool capturing() const = 0;
    // Completes the file as the program ends without its event loop, when the
    // platform's sound system may already be gone; throws std::runtime_error.
    virtual void stop_at_exit() { stop(); }

    // Told, from the event loop, when the capture can no longer write its
    // file (its disk is full): the file keeps what was captured until then.
    std::function<void(const QString& why)> failed;
};

// The platform's default audio input, or nothing when it offers none.
std::unique_ptr<RecordingState> default_audio_input();
