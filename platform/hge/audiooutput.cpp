#include "platform/hge/audiooutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>

namespace hgecore {

// The mixer as an endless read-only stream the sink pulls from.
class CMixerDevice : public QIODevice {
public:
    explicit CMixerDevice(CSoundMixer& mixer) : m_Mixer(mixer) {}

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        qint64 frames = maxSize / 4;
        m_Mixer.Mix(reinterpret_cast<int16_t*>(data), size_t(frames));
        return frames * 4;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    CSoundMixer& m_Mixer; // owned by the audio output, which outlives this device
};

std::unique_ptr<CAudioOutput> CAudioOutput::Open()
{
    // Qt Multimedia finds devices through the application object.
    if (!QCoreApplication::instance())
        return nullptr;
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    QAudioFormat format;
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    format.setSampleRate(44100);
    if (!device.isFormatSupported(format)) {
        format.setSampleRate(device.preferredFormat().sampleRate());
        if (!device.isFormatSupported(format))
            return nullptr;
    }
    std::unique_ptr<CAudioOutput> output(new CAudioOutput);
    output->m_Mixer = std::make_unique<CSoundMixer>(format.sampleRate());
    output->m_Device = std::make_unique<CMixerDevice>(*output->m_Mixer);
    output->m_Device->open(QIODevice::ReadOnly);
    output->m_Sink = std::make_unique<QAudioSink>(device, format);
    output->m_Sink->start(output->m_Device.get());
    if (output->m_Sink->error() != QAudio::NoError)
        return nullptr;
    return output;
}

CAudioOutput::~CAudioOutput()
{
    if (m_Sink)
        m_Sink->stop();
}

} // namespace hgecore
