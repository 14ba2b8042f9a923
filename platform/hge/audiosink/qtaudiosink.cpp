// The audio sink over Qt Multimedia: the default output device, 16-bit
// stereo, pulled through an endless read-only stream.

#include "platform/hge/audiosink.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>

#include <memory>

namespace {

// The pull function as an endless read-only stream the sink reads.
class CPullDevice final : public QIODevice {
public:
    explicit CPullDevice(hgecore::IAudioSink::Pull pull) : m_Pull(std::move(pull)) {}

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 frames = maxSize / 4;
        m_Pull(reinterpret_cast<int16_t*>(data), size_t(frames));
        return frames * 4;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    hgecore::IAudioSink::Pull m_Pull;
};

class CQtAudioSink final : public hgecore::IAudioSink {
public:
    CQtAudioSink(const QAudioDevice& device, const QAudioFormat& format) : m_Device(device), m_Format(format) {}

    ~CQtAudioSink() override
    {
        if (m_Sink)
            m_Sink->stop();
    }

    int GetSampleRate() const override { return m_Format.sampleRate(); }

    bool Start(Pull pull) override
    {
        m_Stream = std::make_unique<CPullDevice>(std::move(pull));
        m_Stream->open(QIODevice::ReadOnly);
        m_Sink = std::make_unique<QAudioSink>(m_Device, m_Format);
        m_Sink->start(m_Stream.get());
        return m_Sink->error() == QAudio::NoError;
    }

private:
    QAudioDevice m_Device;
    QAudioFormat m_Format;
    // The sink reads the stream until it stops: declared after it, so the
    // sink goes first.
    std::unique_ptr<CPullDevice> m_Stream;
    std::unique_ptr<QAudioSink> m_Sink;
};

} // namespace

extern "C" __attribute__((visibility("default"))) hgecore::IAudioSink* HgeOpenAudioSink()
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
    return new CQtAudioSink(device, format);
}
