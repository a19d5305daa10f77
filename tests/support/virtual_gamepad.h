// SDL2 virtual joysticks standing for real gamepads in the input tests and benchmarks: each
// is attached as a game controller (a mapping is added when SDL makes none), driven button
// by button and axis by axis in SDL's gamepad numbering, its rumble requests recorded, and
// detached when the object goes.
#pragma once

#include <cstdint>
#include <string>

// Starts SDL's gamepad subsystem with the runtime's own hints (once per process); false
// with SDL's reason in *error when it cannot.
bool virtual_gamepads_init(std::string* error);

class VirtualGamepad {
public:
    // axes 6 gives both triggers; 4 a pad without trigger axes. vendor and product make the
    // GUID (two pads with the same name and ids share one).
    VirtualGamepad(const char* name, uint16_t vendor, uint16_t product, int axes = 6);
    ~VirtualGamepad();
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    bool attached() const { return index_ >= 0; }
    // The runtime's id of the device (SDL's instance plus one), its GUID text.
    int32_t id() const { return id_; }
    const std::string& guid() const { return guid_; }

    void button(int b, bool down);
    // A stick axis as the gamepad reports it, -32768..32767.
    void axis(int a, int16_t value);
    // A trigger axis as the gamepad reports it, 0..32767 (SDL rescales the raw joystick value).
    void trigger(int a, int16_t value);
    void release_all();
    void detach();

    // What the host asked of the device's motors: requests so far and the last strengths
    // (low frequency, high frequency); refuse makes the device turn requests down.
    int rumble_calls() const { return rumble_.calls; }
    uint16_t rumble_low() const { return rumble_.low; }
    uint16_t rumble_high() const { return rumble_.high; }
    void refuse_rumble(bool refuse) { rumble_.refuse = refuse; }
    struct Rumble {
        int calls = 0;
        uint16_t low = 0, high = 0;
        bool refuse = false;
    };

private:
    int index_ = -1;
    int32_t id_ = -1;
    int axes_ = 6;
    std::string guid_;
    Rumble rumble_;
};

// Brings the devices' values into SDL's gamepad state.
void virtual_gamepads_update(void);
