#include "FFmpegAudioFormat.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}

#include <limits>
#include <mutex>

namespace
{
const char* const readerFormatName = "Compressed audio file";
// Keys of what this format's readers tell about their audio, among the reader's metadata.
const char* const codecKey = "decodedCodec";
const char* const lossyKey = "decodedCodecIsLossy";
const char* const estimateKey = "decodedLengthIsEstimate";
const char* const announcedKey = "decodedAnnouncedLength";
const char* const damagedEndKey = "decodedLastFrameDamaged";

// Containers and decoders this format opens outside files with; FFmpeg's many others stay
// closed. A file must also look like one of these containers to FFmpeg's probe with at least
// this confidence: below it, FFmpeg itself warns that the guess may be wrong, and garbage would
// be decoded as noise.
const char* const acceptedContainers = "mp3,mov,aac,ogg,wv,asf";
constexpr int minimumProbeScore = AVPROBE_SCORE_RETRY;

struct Codec
{
    AVCodecID id;
    const char* decoder;
    const char* name;
    bool lossy;
};

const Codec codecs[] = {
    { AV_CODEC_ID_MP3, "mp3float", "MP3", true },
    { AV_CODEC_ID_AAC, "aac", "AAC", true },
    { AV_CODEC_ID_VORBIS, "vorbis", "Vorbis", true },
    { AV_CODEC_ID_OPUS, "opus", "Opus", true },
    { AV_CODEC_ID_WMAV1, "wmav1", "WMA", true },
    { AV_CODEC_ID_WMAV2, "wmav2", "WMA", true },
    { AV_CODEC_ID_WMAPRO, "wmapro", "WMA", true },
    { AV_CODEC_ID_ALAC, "alac", "ALAC", false },
    { AV_CODEC_ID_WAVPACK, "wavpack", "WavPack", false },
    { AV_CODEC_ID_WMALOSSLESS, "wmalossless", "WMA Lossless", false },
    { AV_CODEC_ID_FLAC, "flac", "FLAC", false },
};

const Codec* findCodec(AVCodecID id)
{
    for (const auto& codec : codecs)
        if (codec.id == id)
            return &codec;
    return nullptr;
}

juce::String acceptedDecoders()
{
    juce::StringArray names;
    for (const auto& codec : codecs)
        names.add(codec.decoder);
    return names.joinIntoString(",");
}

// Longer claims are damage: about eight months at 48 kHz.
constexpr juce::int64 maximumLength = juce::int64 { 1 } << 40;
constexpr int ioBufferSize = 1 << 16;

juce::uint32 readLittleEndian32(const uint8_t* bytes)
{
    return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16)
           | ((juce::uint32) bytes[3] << 24);
}

//==============================================================================
int readFromStream(void* opaque, uint8_t* buffer, int size)
{
    const auto numRead = static_cast<juce::InputStream*>(opaque)->read(buffer, size);
    return numRead > 0 ? numRead : AVERROR_EOF;
}

int64_t seekInStream(void* opaque, int64_t offset, int whence)
{
    auto& stream = *static_cast<juce::InputStream*>(opaque);
    const auto total = stream.getTotalLength();
    juce::int64 target;
    switch (whence & ~AVSEEK_FORCE)
    {
        case AVSEEK_SIZE:
            return total >= 0 ? total : AVERROR(ENOSYS);
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = stream.getPosition() + offset;
            break;
        case SEEK_END:
            if (total < 0)
                return AVERROR(ENOSYS);
            target = total + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (target < 0 || !stream.setPosition(target))
        return AVERROR(EIO);
    return stream.getPosition();
}

// No file may make the demuxer open another file or a URL (playlists, references in a
// container): everything is read from the one stream.
int refuseToOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

//==============================================================================
// One pass through the container, from its start, over the packets of its audio stream.
class Demuxer
{
public:
    explicit Demuxer(juce::InputStream& input)
    {
        if (!input.setPosition(0))
            return;
        auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
        if (buffer == nullptr)
            return;
        io = avio_alloc_context(buffer, ioBufferSize, 0, &input, readFromStream, nullptr, seekInStream);
        if (io == nullptr)
        {
            av_free(buffer);
            return;
        }

        const AVInputFormat* container = nullptr;
        const auto score = av_probe_input_buffer2(io, &container, "", nullptr, 0, 0);
        if (container == nullptr || score < minimumProbeScore)
            return;
        if (av_match_list(container->name, acceptedContainers, ',') <= 0)
        {
            problem =
                "The file holds " + juce::String(container->long_name) + " data, which its name does not announce";
            return;
        }

        context = avformat_alloc_context();
        if (context == nullptr)
            return;
        context->pb = io;
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        context->format_whitelist = av_strdup(acceptedContainers);
        context->codec_whitelist = av_strdup(acceptedDecoders().toRawUTF8());
        context->protocol_whitelist = av_strdup("");
        context->io_open = refuseToOpen;
        if (avformat_open_input(&context, "", container, nullptr) < 0)
        {
            context = nullptr; // freed by the failed open
            return;
        }
        // Some files still decode when not every stream could be analysed.
        avformat_find_stream_info(context, nullptr);

        const auto index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index < 0)
        {
            problem = "The file holds no audio";
            return;
        }
        for (unsigned int i = 0; i < context->nb_streams; ++i)
            if ((int) i != index)
                context->streams[i]->discard = AVDISCARD_ALL;

        auto* candidate = context->streams[index];
        const auto* parameters = candidate->codecpar;
        codec = findCodec(parameters->codec_id);
        if (codec == nullptr)
        {
            const auto* description = avcodec_descriptor_get(parameters->codec_id);
            problem =
                "Its audio is "
                + juce::String(description != nullptr ? description->long_name : avcodec_get_name(parameters->codec_id))
                + ", which this program does not read";
            return;
        }
        if (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0)
            return;
        stream = candidate;
    }

    ~Demuxer()
    {
        if (context != nullptr)
            avformat_close_input(&context);
        if (io != nullptr)
        {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    bool isOpen() const { return stream != nullptr; }

    // The next packet of the audio stream; false at the end or on a read error.
    bool readPacket(AVPacket* packet)
    {
        while (av_read_frame(context, packet) >= 0)
        {
            if (packet->stream_index == stream->index)
                return true;
            av_packet_unref(packet);
        }
        return false;
    }

    bool isContainer(const char* name) const { return av_match_list(context->iformat->name, name, ',') > 0; }

    AVFormatContext* context = nullptr;
    AVStream* stream = nullptr;
    const Codec* codec = nullptr;
    // Why a container that opened offers nothing to decode; empty otherwise.
    juce::String problem;

private:
    AVIOContext* io = nullptr;

    JUCE_DECLARE_NON_COPYABLE(Demuxer)
};

struct PacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct DecoderDeleter
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ConverterDeleter
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};

juce::int64 saturatingAdd(juce::int64 a, juce::int64 b)
{
    return a > std::numeric_limits<juce::int64>::max() - b ? std::numeric_limits<juce::int64>::max() : a + b;
}

// The bytes an MPEG audio frame's header announces for the whole frame; 0 where it does not say
// (free format, reserved values, no header).
int mpegAudioFrameSize(const uint8_t* header, int size)
{
    if (size < 4 || header[0] != 0xff || (header[1] & 0xe0) != 0xe0)
        return 0;
    const int version = (header[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (header[1] >> 1) & 3;   // 3: I, 2: II, 1: III
    const int bitrateIndex = header[2] >> 4, rateIndex = (header[2] >> 2) & 3, padding = (header[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;

    // kbit/s by [MPEG-1 or not][layer I, II, III][index] (ISO/IEC 11172-3, 13818-3)
    static constexpr int kilobits[2][3][15] = {
        { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
          { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
          { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
        { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } }
    };
    static constexpr int mpeg1Rates[3] = { 44100, 48000, 32000 };
    const bool mpeg1 = version == 3;
    const int sampleRate = mpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int layerIndex = 3 - layer;
    const int bitrate = kilobits[mpeg1 ? 0 : 1][layerIndex][bitrateIndex] * 1000;
    if (layerIndex == 0)
        return (12 * bitrate / sampleRate + padding) * 4;
    return (layerIndex == 2 && !mpeg1 ? 72 : 144) * bitrate / sampleRate + padding;
}

// The bytes an ADTS header announces for its frame; 0 without one.
int adtsFrameSize(const uint8_t* header, int size)
{
    if (size < 7 || header[0] != 0xff || (header[1] & 0xf6) != 0xf0)
        return 0;
    return ((header[3] & 3) << 11) | (header[4] << 3) | (header[5] >> 5);
}

// A packet that lost bytes at the end of the file: the demuxer read less than the container
// announced for it, or less than the frame's own header announces. Decoded, its audio would be
// made up in part.
bool isIncomplete(const AVPacket& packet, const AVCodecParameters& stream)
{
    if ((packet.flags & AV_PKT_FLAG_CORRUPT) != 0)
        return true;
    const auto codec = stream.codec_id;
    // WMA (1 and 2) comes in blocks of one size.
    const auto announced = codec == AV_CODEC_ID_MP3   ? mpegAudioFrameSize(packet.data, packet.size)
                           : codec == AV_CODEC_ID_AAC ? adtsFrameSize(packet.data, packet.size)
                           : codec == AV_CODEC_ID_WMAV1 || codec == AV_CODEC_ID_WMAV2 ? stream.block_align
                                                                                      : 0;
    return announced > packet.size;
}

struct StreamLength
{
    juce::int64 samples = 0;
    bool isEstimate = false;
    // What the container announced when it announced more than its packets hold (a file cut
    // short); -1 otherwise.
    juce::int64 announcedSamples = -1;
    // The packets to decode: all of them (-1), or those before an incomplete last one.
    juce::int64 wholePackets = -1;
};

// How many samples the decoder will deliver, found without decoding. Packets carry their
// durations, and the samples the decoder drops (encoder delay and padding) as side data;
// Ogg knows its exact length from its last page; ASF announces only a rounded duration.
StreamLength measureLength(Demuxer& demuxer)
{
    const auto& stream = *demuxer.stream;
    const auto sampleRate = stream.codecpar->sample_rate;
    const AVRational samplePeriod { 1, sampleRate };

    juce::int64 totalDuration = 0, skipped = 0, numPackets = 0;
    juce::int64 lastDuration = 0, lastSkipped = 0;
    bool everyDurationKnown = true, lastIncomplete = false;
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (packet == nullptr)
        return {};
    while (demuxer.readPacket(packet.get()))
    {
        ++numPackets;
        lastDuration = std::max<juce::int64>(0, packet->duration);
        if (packet->duration > 0)
            totalDuration = saturatingAdd(totalDuration, packet->duration);
        else
            everyDurationKnown = false;
        lastSkipped = 0;
        size_t size = 0;
        if (const auto* side = av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
            side != nullptr && size >= 8)
        {
            lastSkipped = (juce::int64) readLittleEndian32(side) + readLittleEndian32(side + 4);
            skipped = saturatingAdd(skipped, lastSkipped);
        }
        lastIncomplete = isIncomplete(*packet, *stream.codecpar);
        av_packet_unref(packet.get());
    }

    StreamLength length;
    // The stream ends where its last whole frame ends.
    if (lastIncomplete)
    {
        totalDuration -= lastDuration;
        skipped -= lastSkipped;
        length.wholePackets = numPackets - 1;
    }

    const auto toSamples = [&](juce::int64 duration)
    {
        const auto samples = av_rescale_q(duration, stream.time_base, samplePeriod);
        return samples < 0 ? maximumLength : std::min<juce::int64>(samples, maximumLength);
    };
    const auto announced = stream.duration > 0 ? toSamples(stream.duration) : juce::int64 { 0 };

    if (demuxer.isContainer("ogg") && announced > 0)
        length.samples = announced - stream.codecpar->initial_padding;
    else if (demuxer.isContainer("asf") || !everyDurationKnown)
    {
        // An upper bound: a second more than either figure; the decoder finds the true end.
        length.samples = std::max(toSamples(totalDuration), announced) + sampleRate;
        length.isEstimate = true;
    }
    else
        length.samples = toSamples(totalDuration) - skipped;
    length.samples = juce::jlimit(juce::int64 { 0 }, maximumLength, length.samples);

    // A length the container states (an MP3's frame count, an MP4's track duration, WavPack's
    // sample count, ASF's play time to the millisecond) against the packets present. Ogg's
    // length is its last page, and lengths guessed from the bit rate say nothing.
    const bool lengthIsStated =
        demuxer.context->duration_estimation_method == AVFMT_DURATION_FROM_STREAM && !demuxer.isContainer("ogg");
    const auto tolerance = demuxer.isContainer("asf") ? (juce::int64) sampleRate
                                                      : std::max<juce::int64>(sampleRate / 20, toSamples(lastDuration));
    if (lengthIsStated && everyDurationKnown && announced - toSamples(totalDuration) > tolerance)
        length.announcedSamples = announced - std::min(skipped, announced);
    return length;
}

// True when an Ogg stream's last page runs past the end of the file. The demuxer drops such a
// page whole, so its audio is never decoded, but the stream did not end there. A page is at
// most 27 + 255 + 255 * 255 bytes (RFC 3533).
bool oggLastPageIsCut(juce::InputStream& input)
{
    constexpr juce::int64 largestPage = 27 + 255 + 255 * 255;
    const auto total = input.getTotalLength();
    const auto tailStart = std::max<juce::int64>(0, total - largestPage);
    juce::MemoryBlock tail;
    if (total <= 0 || !input.setPosition(tailStart))
        return false;
    input.readIntoMemoryBlock(tail, (ssize_t) (total - tailStart));
    const auto* bytes = static_cast<const uint8_t*>(tail.getData());
    const auto size = (juce::int64) tail.getSize();
    for (auto i = size - 5; i >= 0; --i)
    {
        if (std::memcmp(bytes + i, "OggS", 4) != 0 || bytes[i + 4] != 0)
            continue;
        if (i + 27 > size)
            return true;
        const int numSegments = bytes[i + 26];
        if (i + 27 + numSegments > size)
            return true;
        juce::int64 length = 27 + numSegments;
        for (int k = 0; k < numSegments; ++k)
            length += bytes[i + 27 + k];
        return i + length > size;
    }
    return false;
}

bool isFloatFormat(int format)
{
    const auto packed = av_get_packed_sample_fmt((AVSampleFormat) format);
    return packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL;
}

//==============================================================================
// The decoder of one audio stream, from its first packet on, one frame at a time.
class StreamDecoder
{
public:
    // packetsToDecode: the packets fed to the decoder, from the first; -1 for all.
    StreamDecoder(juce::InputStream& input, juce::int64 packetsToDecode) : demuxer(input), packetLimit(packetsToDecode)
    {
        if (!demuxer.isOpen())
            return;
        const auto* codec = avcodec_find_decoder_by_name(demuxer.codec->decoder);
        decoder.reset(codec != nullptr ? avcodec_alloc_context3(codec) : nullptr);
        packet.reset(av_packet_alloc());
        frame.reset(av_frame_alloc());
        if (decoder == nullptr || packet == nullptr || frame == nullptr
            || avcodec_parameters_to_context(decoder.get(), demuxer.stream->codecpar) < 0)
            return;
        decoder->pkt_timebase = demuxer.stream->time_base;
        // Files are decoded side by side by the batch's workers; one thread each.
        decoder->thread_count = 1;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
            return;
        const auto& parameters = *demuxer.stream->codecpar;
        sampleRate = parameters.sample_rate;
        numChannels = parameters.ch_layout.nb_channels;
        sampleFormat = parameters.format >= 0 ? parameters.format : (int) decoder->sample_fmt;
        target = isFloatFormat(sampleFormat) ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S32P;
        opened = true;
    }

    bool isOpen() const { return opened; }
    const Demuxer& getDemuxer() const { return demuxer; }
    // The decoder's own sample format, as the stream announces it.
    int getSampleFormat() const { return sampleFormat; }
    bool deliversFloatingPoint() const { return target == AV_SAMPLE_FMT_FLTP; }

    // Decodes the next frame with samples; false at the end of the stream. Its samples are then
    // pending: 32-bit planes, floats for floating-point codecs, integers left-justified for the
    // others.
    bool decodeFrame()
    {
        av_frame_unref(frame.get());
        pendingStart = pendingEnd = 0;
        while (!decoderDrained)
        {
            const auto received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == 0)
            {
                if (takeFrame())
                    return true;
                continue;
            }
            if (received == AVERROR_EOF || inputEnded)
            {
                decoderDrained = true;
                break;
            }
            // AVERROR(EAGAIN) asks for the next packet; other errors lose this packet's audio.
            if ((packetLimit < 0 || packetsRead < packetLimit) && demuxer.readPacket(packet.get()))
            {
                ++packetsRead;
                avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
            }
            else
            {
                inputEnded = true;
                avcodec_send_packet(decoder.get(), nullptr);
            }
        }
        return false;
    }

    std::array<const int*, 2> pendingPlanes {};
    int pendingStart = 0, pendingEnd = 0;

private:
    // Most decoders deliver planes of the target format already, and the frame's own planes are
    // then read. Frames that change the rate or the channel count mid-stream cannot continue it
    // and are dropped.
    bool takeFrame()
    {
        const auto& f = *frame;
        if (f.nb_samples <= 0 || f.sample_rate != sampleRate || f.ch_layout.nb_channels != numChannels
            || numChannels > 2)
            return false;

        if (f.format == target)
        {
            for (size_t c = 0; c < (size_t) numChannels; ++c)
                pendingPlanes[c] = reinterpret_cast<const int*>(f.extended_data[c]);
            pendingEnd = f.nb_samples;
            return true;
        }

        if (converter == nullptr || f.format != converterInputFormat)
        {
            SwrContext* context = nullptr;
            auto* layout = const_cast<AVChannelLayout*>(&f.ch_layout);
            if (swr_alloc_set_opts2(&context, layout, target, f.sample_rate, layout, (AVSampleFormat) f.format,
                                    f.sample_rate, 0, nullptr)
                    < 0
                || swr_init(context) < 0)
            {
                swr_free(&context);
                return false;
            }
            converter.reset(context);
            converterInputFormat = f.format;
        }

        if (f.nb_samples > convertedCapacity)
        {
            for (auto& channel : converted)
                channel.realloc((size_t) f.nb_samples);
            convertedCapacity = f.nb_samples;
        }
        uint8_t* planes[2] = { reinterpret_cast<uint8_t*>(converted[0].get()),
                               reinterpret_cast<uint8_t*>(converted[1].get()) };
        const auto numConverted = swr_convert(converter.get(), planes, convertedCapacity,
                                              const_cast<const uint8_t**>(f.extended_data), f.nb_samples);
        for (size_t c = 0; c < 2; ++c)
            pendingPlanes[c] = converted[c].get();
        pendingEnd = std::max(0, numConverted);
        return numConverted > 0;
    }

    Demuxer demuxer;
    juce::int64 packetLimit = -1, packetsRead = 0;
    int sampleFormat = -1;
    AVSampleFormat target = AV_SAMPLE_FMT_S32P;
    std::unique_ptr<AVCodecContext, DecoderDeleter> decoder;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    std::unique_ptr<AVFrame, FrameDeleter> frame;
    std::unique_ptr<SwrContext, ConverterDeleter> converter;
    int converterInputFormat = -1;
    int sampleRate = 0, numChannels = 0;
    bool opened = false, inputEnded = false, decoderDrained = false;
    std::array<juce::HeapBlock<int>, 2> converted;
    int convertedCapacity = 0;

    JUCE_DECLARE_NON_COPYABLE(StreamDecoder)
};

//==============================================================================
// Decodes on a thread of its own, a little ahead of the reads: the job measures one block while
// the next is decoded.
class FFmpegAudioReader : public juce::AudioFormatReader, private juce::Thread
{
public:
    explicit FFmpegAudioReader(juce::InputStream* source)
        : juce::AudioFormatReader(source, readerFormatName), juce::Thread("FFmpeg decoder")
    {
        {
            Demuxer scan(*input);
            if (!scan.isOpen())
                return;
            const auto length = measureLength(scan);
            lengthInSamples = length.samples;
            lengthIsEstimate = length.isEstimate;
            packetsToDecode = length.wholePackets;
            metadataValues.set(announcedKey, juce::String(length.announcedSamples));
            const bool endsCut = length.wholePackets >= 0 || (scan.isContainer("ogg") && oggLastPageIsCut(*input));
            metadataValues.set(damagedEndKey, endsCut ? "1" : "0");
        }

        decoder = std::make_unique<StreamDecoder>(*input, packetsToDecode);
        if (!decoder->isOpen())
            return;
        const auto& demuxer = decoder->getDemuxer();
        const auto& parameters = *demuxer.stream->codecpar;
        sampleRate = parameters.sample_rate;
        numChannels = (unsigned int) parameters.ch_layout.nb_channels;
        usesFloatingPointData = decoder->deliversFloatingPoint();
        const auto containerBits = av_get_bytes_per_sample((AVSampleFormat) decoder->getSampleFormat()) * 8;
        bitsPerSample = usesFloatingPointData                ? 32
                        : parameters.bits_per_raw_sample > 0 ? (unsigned int) parameters.bits_per_raw_sample
                                                             : (unsigned int) std::max(containerBits, 8);
        metadataValues.set(codecKey, demuxer.codec->name);
        metadataValues.set(lossyKey, demuxer.codec->lossy ? "1" : "0");
        metadataValues.set(estimateKey, lengthIsEstimate ? "1" : "0");
        opened = true;
    }

    ~FFmpegAudioReader() override { stopDecoding(); }

    bool isOpen() const { return opened; }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength(destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                          numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        // Reading from an earlier place decodes again from the start: delay and padding are
        // removed exactly only on the way from the first packet.
        if (startSampleInFile < position)
            stopDecoding();
        if (!isThreadRunning() && position == 0 && !startDecoding())
            return false;

        while (position < startSampleInFile)
        {
            const auto skipped =
                take(nullptr, 0, 0, (int) std::min<juce::int64>(startSampleInFile - position, 1 << 30));
            if (skipped == 0)
                break;
        }

        int done = 0;
        while (done < numSamples)
        {
            const auto n = take(destChannels, numDestChannels, startOffsetInDestBuffer + done, numSamples - done);
            if (n == 0)
                break;
            done += n;
        }

        if (done < numSamples)
        {
            for (int c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr)
                    juce::zeromem(destChannels[c] + startOffsetInDestBuffer + done,
                                  sizeof(int) * (size_t) (numSamples - done));
            // The stream ends here; whoever reads learns it from the length.
            lengthInSamples = std::min(lengthInSamples, position);
        }
        return true;
    }

private:
    // Enough for one block of the job at 48 kHz, which is then decoded while the one before is
    // measured.
    static constexpr int aheadSize = 1 << 18;

    bool startDecoding()
    {
        if (decoder == nullptr)
            decoder = std::make_unique<StreamDecoder>(*input, packetsToDecode);
        if (!decoder->isOpen())
            return false;
        if (ahead[0] == nullptr)
            for (auto& channel : ahead)
                channel.calloc(aheadSize);
        fifo.reset();
        decodedToEnd = false;
        position = 0;
        return startThread();
    }

    void stopDecoding()
    {
        signalThreadShouldExit();
        spaceFreed.signal();
        stopThread(10000);
        decoder.reset();
        position = 0;
    }

    void run() override
    {
        // Threads inherit the floating-point mode of whoever made them; decode in the default one.
        juce::FloatVectorOperations::disableDenormalisedNumberSupport(false);
        auto& d = *decoder;
        while (!threadShouldExit())
        {
            if (d.pendingEnd == d.pendingStart && !d.decodeFrame())
                break;
            int start1, size1, start2, size2;
            fifo.prepareToWrite(d.pendingEnd - d.pendingStart, start1, size1, start2, size2);
            if (size1 + size2 == 0)
            {
                spaceFreed.wait(100);
                continue;
            }
            for (size_t c = 0; c < (size_t) std::min(2u, numChannels); ++c)
            {
                const auto* from = d.pendingPlanes[c] + d.pendingStart;
                std::memcpy(ahead[c] + start1, from, sizeof(int) * (size_t) size1);
                std::memcpy(ahead[c] + start2, from + size1, sizeof(int) * (size_t) size2);
            }
            fifo.finishedWrite(size1 + size2);
            d.pendingStart += size1 + size2;
            samplesReady.signal();
        }
        decodedToEnd = true;
        samplesReady.signal();
    }

    // Hands out up to count decoded samples (dropped when destChannels is null), waiting for
    // them as needed; 0 at the end of the stream.
    int take(int* const* destChannels, int numDestChannels, int offset, int count)
    {
        for (;;)
        {
            int start1, size1, start2, size2;
            fifo.prepareToRead(count, start1, size1, start2, size2);
            if (size1 + size2 > 0)
            {
                const auto numCopied = std::min((int) numChannels, numDestChannels);
                for (int c = 0; c < numCopied; ++c)
                    if (destChannels[c] != nullptr)
                    {
                        std::memcpy(destChannels[c] + offset, ahead[(size_t) c] + start1, sizeof(int) * (size_t) size1);
                        std::memcpy(destChannels[c] + offset + size1, ahead[(size_t) c] + start2,
                                    sizeof(int) * (size_t) size2);
                    }
                fifo.finishedRead(size1 + size2);
                spaceFreed.signal();
                position += size1 + size2;
                return size1 + size2;
            }
            // The decoder writes its last samples before it says it has ended.
            if (decodedToEnd.load())
            {
                if (fifo.getNumReady() == 0)
                    return 0;
                continue;
            }
            samplesReady.wait(100);
        }
    }

    bool opened = false;
    bool lengthIsEstimate = false;
    juce::int64 packetsToDecode = -1;
    std::unique_ptr<StreamDecoder> decoder; // used by the decoding thread while it runs
    std::array<juce::HeapBlock<int>, 2> ahead;
    juce::AbstractFifo fifo { aheadSize };
    std::atomic<bool> decodedToEnd { false };
    juce::WaitableEvent samplesReady, spaceFreed;
    juce::int64 position = 0; // of the next sample handed out

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FFmpegAudioReader)
};
} // namespace

//==============================================================================
FFmpegAudioFormat::FFmpegAudioFormat()
    : juce::AudioFormat(readerFormatName, { ".mp3", ".m4a", ".mp4", ".aac", ".ogg", ".oga", ".opus", ".wv", ".wma" })
{
    // FFmpeg's own messages would land on the terminal of the command line: the program reports
    // what went wrong itself.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

FFmpegAudioFormat::~FFmpegAudioFormat() = default;

juce::AudioFormatReader* FFmpegAudioFormat::createReaderFor(juce::InputStream* sourceStream,
                                                            bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<FFmpegAudioReader>(sourceStream);
    if (reader->isOpen())
        return reader.release();
    if (!deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

juce::String FFmpegAudioFormat::codecNameOf(const juce::AudioFormatReader& reader)
{
    if (reader.metadataValues.containsKey(codecKey))
        return reader.metadataValues[codecKey];
    return reader.getFormatName() == "FLAC file" ? "FLAC" : "PCM";
}

bool FFmpegAudioFormat::isLossy(const juce::AudioFormatReader& reader)
{
    return reader.metadataValues[lossyKey] == "1";
}

juce::String FFmpegAudioFormat::whyNotReadable(const juce::File& file)
{
    juce::FileInputStream stream(file);
    if (stream.failedToOpen())
        return {};
    return Demuxer(stream).problem;
}

bool FFmpegAudioFormat::lengthIsEstimate(const juce::AudioFormatReader& reader)
{
    return reader.metadataValues[estimateKey] == "1";
}

juce::int64 FFmpegAudioFormat::announcedLength(const juce::AudioFormatReader& reader)
{
    return reader.metadataValues.containsKey(announcedKey) ? reader.metadataValues[announcedKey].getLargeIntValue()
                                                           : -1;
}

bool FFmpegAudioFormat::lastFrameWasDamaged(const juce::AudioFormatReader& reader)
{
    return reader.metadataValues[damagedEndKey] == "1";
}
