package com.pelk.multimedia.nuvrel;

import static com.pelk.multimedia.nuvrel.NativeBuild.FRAMES_PER_RENDERED_BUFFER;
import static com.pelk.multimedia.nuvrel.NativeBuild.MARK;
import static com.pelk.multimedia.nuvrel.NativeBuild.RENDERED_BUFFER_BYTES;
import static com.pelk.multimedia.nuvrel.NativeBuild.WINDOWS;
import static com.pelk.multimedia.nuvrel.NativeBuild.firstOther;
import static com.pelk.multimedia.nuvrel.NativeBuild.markedDirect;
import static com.pelk.multimedia.nuvrel.NativeBuild.markedHeap;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.ByteBuffer;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

/** The entry points on a fresh engine with no song loaded. */
public class EngineTest {
  @Before
  public void createEngine() {
    Nuvrel.nativeDone();
    Nuvrel.nativeInit();
  }

  @After
  public void destroyEngine() {
    Nuvrel.nativeDone();
  }

  /**
   * Asks for count bytes into a marked buffer. Android: the count comes back and exactly the first count bytes
   * are written with the expected value. Windows: 0 comes back and nothing is written.
   */
  private static void assertFill(String what, ByteBuffer buffer, int count, byte expected) {
    int result = Nuvrel.nativeFillBuffer(buffer, count);
    int written = WINDOWS ? 0 : count;
    assertEquals(what + ": result", written, result);
    assertEquals(what + ": content", -1, firstOther(buffer, 0, written, expected));
    assertEquals(what + ": bytes past the count", -1, firstOther(buffer, written, buffer.capacity(), MARK));
  }

  @Test
  public void freshEngineReportsNothingLoaded() {
    assertFalse(Nuvrel.nativeGetTrackEnd());
    assertEquals(0L, Nuvrel.nativeGetPosition());
    assertEquals("", Nuvrel.nativeGetTitle());
    assertFalse("missing file", Nuvrel.nativeLoad("/nonexistent/nuvrel/missing.xm"));
    assertFalse("empty path", Nuvrel.nativeLoad(""));
    assertEquals("", Nuvrel.nativeGetTitle());
    assertTrue("stop while stopped", Nuvrel.nativeStop());

    // The empty song scans to 0 frames. In the Android build the scan also sets the play position to that
    // length, here from the one rendered buffer back to 0.
    Nuvrel.nativePlay();
    Nuvrel.nativeFillBuffer(markedDirect(8), 1);
    assertEquals(WINDOWS ? 0L : FRAMES_PER_RENDERED_BUFFER, Nuvrel.nativeGetPosition());
    assertEquals(0L, Nuvrel.nativeGetDuration());
    assertEquals(0L, Nuvrel.nativeGetPosition());
  }

  @Test
  public void stoppedEngineDeliversSilenceWithoutRendering() {
    int[] counts = {1, 3, 4, 1000, RENDERED_BUFFER_BYTES, RENDERED_BUFFER_BYTES + 1, 3 * RENDERED_BUFFER_BYTES + 7};
    for (int count : counts) {
      assertFill("stopped, " + count + " bytes", markedDirect(count + 16), count, (byte) 0);
      assertEquals("stopped engines do not move the position", 0L, Nuvrel.nativeGetPosition());
    }

    // Stopping mid-buffer freezes the position where rendering left it.
    Nuvrel.nativePlay();
    assertFill("playing", markedDirect(16), 1, (byte) 0);
    assertTrue(Nuvrel.nativeStop());
    long frozen = Nuvrel.nativeGetPosition();
    assertEquals(WINDOWS ? 0L : FRAMES_PER_RENDERED_BUFFER, frozen);
    assertFill("stopped after playing", markedDirect(RENDERED_BUFFER_BYTES * 2 + 16), RENDERED_BUFFER_BYTES * 2,
        (byte) 0);
    assertEquals(frozen, Nuvrel.nativeGetPosition());
  }

  /**
   * The play position counts each rendered buffer in full when it is rendered. With looping off the empty song
   * just runs on; with looping on it wraps to its start at every row start (every 5292 frames at speed 6, tempo
   * 125), and in the Android build the wrap sets the position back to 0 inside the buffer being rendered.
   */
  @Test
  public void playPositionCountsEachRenderedBufferWhenItIsRendered() {
    // {bytes requested, bytes delivered in total after it, position with looping off, with looping on}
    long[][] steps = {
      {1, 1, 4096, 4096},
      {RENDERED_BUFFER_BYTES - 2, RENDERED_BUFFER_BYTES - 1, 4096, 4096},
      {1, RENDERED_BUFFER_BYTES, 4096, 4096},
      {1, RENDERED_BUFFER_BYTES + 1, 8192, 4096},
      {RENDERED_BUFFER_BYTES - 1, 2 * RENDERED_BUFFER_BYTES, 8192, 4096},
      {2, 2 * RENDERED_BUFFER_BYTES + 2, 12288, 4096},
    };
    for (boolean looping : new boolean[] {false, true}) {
      Nuvrel.nativeInit();
      Nuvrel.nativeSetLooping(looping);
      assertFalse("nothing loaded", Nuvrel.nativePlay());
      assertEquals(0L, Nuvrel.nativeGetPosition());
      for (long[] step : steps) {
        int count = (int) step[0];
        String what = "looping " + looping + ", after " + step[1] + " bytes";
        // The empty song plays silence, so every delivered byte is 0.
        assertFill(what, markedDirect(count + 8), count, (byte) 0);
        assertEquals(what + ": position", WINDOWS ? 0L : step[looping ? 3 : 2], Nuvrel.nativeGetPosition());
      }
      // The empty song has no row to play, which ends the track (nothing runs the sequencer on Windows).
      assertEquals("looping " + looping + ": track end", !WINDOWS, Nuvrel.nativeGetTrackEnd());

      // nativePlay starts over: position 0, and the first byte renders a new buffer.
      assertFalse(Nuvrel.nativePlay());
      assertEquals(0L, Nuvrel.nativeGetPosition());
      assertFill("looping " + looping + ", after restart", markedDirect(8), 1, (byte) 0);
      assertEquals(WINDOWS ? 0L : 4096L, Nuvrel.nativeGetPosition());
    }
  }

  @Test
  public void unusableRequestsReturnZeroAndTouchNothing() {
    final class Request {
      final String what;
      final ByteBuffer buffer;
      final int count;

      Request(String what, ByteBuffer buffer, int count) {
        this.what = what;
        this.buffer = buffer;
        this.count = count;
      }
    }
    Request[] requests = {
      new Request("heap buffer", markedHeap(64), 64),
      new Request("count 0", markedDirect(64), 0),
      new Request("count -1", markedDirect(64), -1),
      new Request("most negative count", markedDirect(64), Integer.MIN_VALUE),
      new Request("count beyond the capacity", markedDirect(64), 65),
    };
    assertFalse(Nuvrel.nativePlay());
    for (Request r : requests) {
      assertEquals(r.what, 0, Nuvrel.nativeFillBuffer(r.buffer, r.count));
      assertEquals(r.what + ": buffer written", -1, firstOther(r.buffer, 0, r.buffer.capacity(), MARK));
      assertEquals(r.what + ": rendered", 0L, Nuvrel.nativeGetPosition());
    }
    // The engine still plays afterwards.
    assertFill("after the refused requests", markedDirect(8), 4, (byte) 0);
    assertEquals(WINDOWS ? 0L : 4096L, Nuvrel.nativeGetPosition());
  }

  @Test
  public void nativeInitStartsOverWithAFreshEngine() {
    for (String how : new String[] {"nativeInit over an engine", "nativeDone then nativeInit"}) {
      Nuvrel.nativePlay();
      Nuvrel.nativeFillBuffer(markedDirect(8), 8);
      if (how.startsWith("nativeDone")) Nuvrel.nativeDone();
      Nuvrel.nativeInit();
      assertEquals(how + ": position", 0L, Nuvrel.nativeGetPosition());
      assertFalse(how + ": track end", Nuvrel.nativeGetTrackEnd());
      assertEquals(how + ": title", "", Nuvrel.nativeGetTitle());
      // Stopped: silence, and the position does not move.
      assertFill(how + ": stopped", markedDirect(RENDERED_BUFFER_BYTES + 8), RENDERED_BUFFER_BYTES + 1, (byte) 0);
      assertEquals(how + ": position after silence", 0L, Nuvrel.nativeGetPosition());
    }
  }
}
