package com.pelk.multimedia.nuvrel;

import java.nio.ByteBuffer;

/**
 * The native module player. The library holds one engine: {@link #nativeInit} creates it, {@link #nativeDone}
 * destroys it, and every other method works on it (without an engine they return false, 0 or ""). Time is counted
 * in frames at 44100 Hz; {@link #nativeFillBuffer} delivers 16-bit signed little-endian stereo PCM, four bytes a
 * frame. The methods are not reentrant: call them from one thread at a time.
 *
 * <p>The library is loaded from the path in the system property {@code nuvrel.library} when it is set, otherwise
 * by name from {@code java.library.path}.
 */
public final class Nuvrel {
  static {
    String path = System.getProperty("nuvrel.library");
    if (path != null && !path.isEmpty()) {
      System.load(path);
    } else {
      System.loadLibrary("Nuvrel");
    }
  }

  private Nuvrel() {}

  /** Creates the engine (replacing one that exists), stopped, with looping on. */
  public static native void nativeInit();

  /** Destroys the engine and everything it holds. */
  public static native void nativeDone();

  /** Loads an Extended Module or MOD file; true on success. */
  public static native boolean nativeLoad(String path);

  /** The loaded song's title, "" when it has none. */
  public static native String nativeGetTitle();

  /** The song's length in frames. */
  public static native long nativeGetDuration();

  /** Frames rendered since playback started; up to one rendered buffer ahead of the frames delivered. */
  public static native long nativeGetPosition();

  /** True once a song that does not repeat has ended. */
  public static native boolean nativeGetTrackEnd();

  /** Restarts the song and starts playback; true when a song is loaded (playback starts either way). */
  public static native boolean nativePlay();

  /** Moves the song to a frame position; returns the frame reached. */
  public static native long nativeSeek(long frame);

  /** Whether the song repeats at its end. */
  public static native void nativeSetLooping(boolean looping);

  /** Stops playback; always true. */
  public static native boolean nativeStop();

  /**
   * Writes {@code count} bytes of PCM into a direct buffer (silence while stopped) and returns {@code count}; 0
   * for a heap buffer or a count below 1. The Windows build renders nothing here and returns 0.
   */
  public static native int nativeFillBuffer(ByteBuffer buffer, int count);
}
