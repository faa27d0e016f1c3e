// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <vector>

/** A stand-in for a sound server with two stereo outputs that the test drives block by block.

    While the server is down, the output cannot be opened. A device that is open stays open when the
    server goes down, and simply receives no more blocks, as JUCE 7's ALSA devices behave when the
    PulseAudio daemon behind them dies.
*/
struct FakeSoundServer
{
    bool up = true;
    // Refused attempts count too.
    int openAttempts = 0;
    // Set by a device's start, cleared by its stop, and not owned. The server has one slot for all
    // its devices, so the last one started gets the blocks.
    juce::AudioIODeviceCallback* callback = nullptr;

    static constexpr int blockSize = 256;
    static constexpr double sampleRate = 44100.0;

    /** Delivers one block to the started device's callback, if there is one. */
    void deliverBlock()
    {
        if (callback == nullptr)
            return;

        std::array<float, blockSize> left{}, right{};
        float* outputs[] = {left.data(), right.data()};
        // Runs on the calling thread and returns when the callback has. The samples are thrown
        // away, so a test that wants to see them calls the callback itself.
        callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockSize, {});
    }
};

class FakeOutputDevice : public juce::AudioIODevice
{
public:
    explicit FakeOutputDevice (FakeSoundServer& soundServer, const juce::String& deviceName = "Fake output")
        : juce::AudioIODevice (deviceName, "Fake")
        , server (soundServer)
    {
    }

    // Closing also stops, so a deleted device does not leave its callback behind in the server.
    ~FakeOutputDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {FakeSoundServer::sampleRate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {FakeSoundServer::blockSize}; }
    int getDefaultBufferSize() override { return FakeSoundServer::blockSize; }

    // JUCE takes an empty string as success. The requested channels, rate and block size are
    // ignored, as the fake has one fixed format.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        ++server.openAttempts;
        opened = server.up;
        return opened ? juce::String() : juce::String ("Connection refused");
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // The callback is prepared before the server can see it, so no block arrives ahead of
        // audioDeviceAboutToStart.
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        started = newCallback;
        server.callback = newCallback;
    }

    void stop() override
    {
        // The exchange makes a second stop do nothing, so close() after stop(), or the destructor
        // after close(), does not report audioDeviceStopped twice. The server lets go of the
        // callback before the callback is told.
        if (auto* old = std::exchange (started, nullptr))
        {
            server.callback = nullptr;
            old->audioDeviceStopped();
        }
    }

    bool isPlaying() override { return started != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return FakeSoundServer::blockSize; }
    double getCurrentSampleRate() override { return FakeSoundServer::sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    // 3 is binary 11: channels 0 and 1, left and right.
    juce::BigInteger getActiveOutputChannels() const override { return opened ? 3 : 0; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    FakeSoundServer& server;
    juce::AudioIODeviceCallback* started = nullptr;
    bool opened = false;
};

class FakeOutputType : public juce::AudioIODeviceType
{
public:
    explicit FakeOutputType (FakeSoundServer& soundServer)
        : juce::AudioIODeviceType ("Fake")
        , server (soundServer)
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : outputNames();
    }
    // Index 0 is "Fake output" in outputNames(); -1 tells JUCE that there is no input device.
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && !asInput ? outputNames().indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    // The caller owns the device; a name not in outputNames() yields null. Devices made here share
    // the type's server, and with it the count of open attempts.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return outputNames().contains (outputName) ? new FakeOutputDevice (server, outputName) : nullptr;
    }

    /** The default output first. */
    static juce::StringArray outputNames() { return {"Fake output", "Fake headphones"}; }

private:
    FakeSoundServer& server;
};
