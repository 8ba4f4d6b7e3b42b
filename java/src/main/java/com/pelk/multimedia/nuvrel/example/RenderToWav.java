package com.pelk.multimedia.nuvrel.example;

import com.pelk.multimedia.nuvrel.Nuvrel;
import java.io.BufferedOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;

/**
 * Renders a module to a WAV file by pulling PCM from the library the way an audio host would.
 *
 * <p>Usage: {@code RenderToWav <module> <out.wav> [seconds]}. Without a length it renders the song's duration, or
 * 10 seconds when the duration is 0.
 */
public final class RenderToWav {
  private static final int RATE = 44100;
  private static final int CHANNELS = 2;
  private static final int BYTES_PER_FRAME = 4;
  private static final int CHUNK_BYTES = 16384;
  private static final double DEFAULT_SECONDS = 10.0;

  private RenderToWav() {}

  public static void main(String[] args) {
    if (args.length < 2 || args.length > 3) {
      System.err.println("usage: RenderToWav <module> <out.wav> [seconds]");
      System.exit(2);
    }
    Double seconds = null;
    if (args.length == 3) {
      try {
        seconds = Double.valueOf(args[2]);
      } catch (NumberFormatException e) {
        seconds = null;
      }
      if (seconds == null || !(seconds > 0) || seconds.isInfinite()) {
        System.err.println("seconds must be a positive number: " + args[2]);
        System.exit(2);
      }
    }
    System.exit(run(args[0], Paths.get(args[1]), seconds));
  }

  private static int run(String module, Path out, Double seconds) {
    Nuvrel.nativeInit();
    try {
      if (!Nuvrel.nativeLoad(module)) {
        System.err.println("cannot load module: " + module);
        return 1;
      }
      long duration = Nuvrel.nativeGetDuration();
      System.out.println("Title: " + Nuvrel.nativeGetTitle());
      System.out.printf("Duration: %d frames (%.3f s)%n", duration, duration / (double) RATE);

      long frames;
      if (seconds != null) {
        frames = Math.round(seconds * RATE);
      } else if (duration > 0) {
        frames = duration;
      } else {
        frames = Math.round(DEFAULT_SECONDS * RATE);
      }
      if (frames * BYTES_PER_FRAME > 0xFFFFFFFFL - 36) {
        System.err.println("too long for a WAV file: " + frames + " frames");
        return 1;
      }

      Nuvrel.nativeSetLooping(false);
      Nuvrel.nativePlay();
      try {
        render(out, frames);
      } catch (IOException e) {
        System.err.println("cannot write " + out + ": " + e.getMessage());
        return 1;
      } finally {
        Nuvrel.nativeStop();
      }
      System.out.printf("Wrote %s: %d frames (%.3f s)%n", out, frames, frames / (double) RATE);
      return 0;
    } finally {
      Nuvrel.nativeDone();
    }
  }

  private static void render(Path out, long frames) throws IOException {
    Path parent = out.toAbsolutePath().getParent();
    if (parent != null) Files.createDirectories(parent);
    long dataBytes = frames * BYTES_PER_FRAME;
    ByteBuffer pcm = ByteBuffer.allocateDirect(CHUNK_BYTES);
    byte[] chunk = new byte[CHUNK_BYTES];
    try (OutputStream stream = new BufferedOutputStream(Files.newOutputStream(out))) {
      stream.write(wavHeader(dataBytes));
      long left = dataBytes;
      while (left > 0) {
        int n = (int) Math.min(left, CHUNK_BYTES);
        pcm.clear();
        int got = Nuvrel.nativeFillBuffer(pcm, n);
        if (got != n) {
          // Nothing rendered (the Windows build plays through its own device): write silence instead.
          Arrays.fill(chunk, 0, n, (byte) 0);
        } else {
          pcm.get(chunk, 0, n);
        }
        stream.write(chunk, 0, n);
        left -= n;
      }
    }
  }

  /** The 44-byte RIFF/WAVE header of 16-bit stereo PCM at 44100 Hz. */
  private static byte[] wavHeader(long dataBytes) {
    ByteBuffer h = ByteBuffer.allocate(44).order(ByteOrder.LITTLE_ENDIAN);
    h.put(new byte[] {'R', 'I', 'F', 'F'});
    h.putInt((int) (36 + dataBytes));
    h.put(new byte[] {'W', 'A', 'V', 'E'});
    h.put(new byte[] {'f', 'm', 't', ' '});
    h.putInt(16);
    h.putShort((short) 1); // PCM
    h.putShort((short) CHANNELS);
    h.putInt(RATE);
    h.putInt(RATE * BYTES_PER_FRAME);
    h.putShort((short) BYTES_PER_FRAME);
    h.putShort((short) 16);
    h.put(new byte[] {'d', 'a', 't', 'a'});
    h.putInt((int) dataBytes);
    return h.array();
  }
}
