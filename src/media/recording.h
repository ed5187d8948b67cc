#pragma once
// The audio capture of a running sound recording.
struct RecordingState {};
