package com.pelk.multimedia.nuvrel;

import static com.pelk.multimedia.nuvrel.NativeBuild.FRAMES_PER_RENDERED_BUFFER;
import static com.pelk.multimedia.nuvrel.NativeBuild.RENDERED_BUFFER_BYTES;
import static com.pelk.multimedia.nuvrel.NativeBuild.WINDOWS;
import static com.pelk.multimedia.nuvrel.NativeBuild.firstOther;
import static com.pelk.multimedia.nuvrel.NativeBuild.markedDirect;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.nio.ByteBuffer;
import org.junit.After;
import org.junit.Assume;
import org.junit.Before;
import org.junit.Test;

/** A small module loaded from a file: title, duration and seeking as the host sees them. */
public class LoadedModuleTest {
  // The title's 8-bit bytes from 0x80 up reach Java as the characters of the same value.
  private static final String TITLE = "Caf\u00e9 \u00ff\u0080x";

  @Before
  public void loadModule() {
    Nuvrel.nativeDone();
    Nuvrel.nativeInit();
    assertTrue("the test module loads", Nuvrel.nativeLoad(TestModules.song(TestModules.ONE_PATTERN).toString()));
  }

  @After
  public void cleanUp() {
    Nuvrel.nativeDone();
  }

  @Test
  public void reportsTitleAndDuration() {
    assertEquals(TITLE, Nuvrel.nativeGetTitle());
    assertEquals(TestModules.DURATION_FRAMES, Nuvrel.nativeGetDuration());
    assertEquals(WINDOWS ? 0L : TestModules.DURATION_FRAMES, Nuvrel.nativeGetPosition());
    assertFalse(Nuvrel.nativeGetTrackEnd());
  }

  @Test
  public void aBreakOffTheOrderListEndsTheSongAfterItsRowWhateverTheLooping() {
    assertTrue(Nuvrel.nativeLoad(TestModules.song(TestModules.ONE_PATTERN_BREAK_15).toString()));
    // The break on row 15 leaves the one-order song: that row plays whole, then the song ends.
    long withLooping = Nuvrel.nativeGetDuration();
    assertEquals(16 * TestModules.SPEED * 882L, withLooping);
    Nuvrel.nativeSetLooping(false);
    assertEquals(withLooping, Nuvrel.nativeGetDuration());
    Nuvrel.nativeSetLooping(true);
  }

  /** Frames rendered, with looping off, until the song has ended. */
  private static long framesUntilTheTrackEnds() {
    Nuvrel.nativeSetLooping(false);
    assertTrue(Nuvrel.nativePlay());
    ByteBuffer buffer = ByteBuffer.allocateDirect(RENDERED_BUFFER_BYTES);
    long frames = 0;
    while (!Nuvrel.nativeGetTrackEnd() && frames < 60 * 44100L) {
      assertEquals(RENDERED_BUFFER_BYTES, Nuvrel.nativeFillBuffer(buffer, RENDERED_BUFFER_BYTES));
      frames += FRAMES_PER_RENDERED_BUFFER;
    }
    Nuvrel.nativeSetLooping(true);
    return frames;
  }

  @Test
  public void aSongPlaysTheSameAfterAnEarlierSong() {
    Assume.assumeFalse("the Windows build's nativeFillBuffer renders nothing", WINDOWS);
    String song = TestModules.song(TestModules.ORDERS_PAST_PATTERNS).toString();
    assertTrue(Nuvrel.nativeLoad(song));
    long alone = framesUntilTheTrackEnds();
    assertTrue("16 rows, then the song ends", alone < 2 * 44100L);
    // A song with patterns 1 and 2, played a while, then the song again.
    assertTrue(Nuvrel.nativeLoad(TestModules.song(TestModules.THREE_PATTERNS).toString()));
    assertTrue(Nuvrel.nativePlay());
    Nuvrel.nativeFillBuffer(ByteBuffer.allocateDirect(RENDERED_BUFFER_BYTES), RENDERED_BUFFER_BYTES);
    assertTrue(Nuvrel.nativeLoad(song));
    assertEquals(alone, framesUntilTheTrackEnds());
    assertEquals(16 * TestModules.SPEED * 882L, Nuvrel.nativeGetDuration());
  }

  /**
   * A load while playing replaces the song at once: the position reads 0, nothing rendered of the song before is
   * delivered, and the next buffer is the new song's first (Android build; the Windows build renders nothing here).
   */
  @Test
  public void aLoadStartsOverAtPositionZero() {
    String tone = TestModules.song(TestModules.TONE).toString();
    assertTrue(Nuvrel.nativeLoad(tone));
    assertTrue(Nuvrel.nativePlay());
    ByteBuffer first = ByteBuffer.allocateDirect(RENDERED_BUFFER_BYTES);
    Nuvrel.nativeFillBuffer(first, RENDERED_BUFFER_BYTES);
    Nuvrel.nativeFillBuffer(markedDirect(RENDERED_BUFFER_BYTES / 2), RENDERED_BUFFER_BYTES / 2);
    assertEquals(WINDOWS ? 0L : 2L * FRAMES_PER_RENDERED_BUFFER, Nuvrel.nativeGetPosition());

    // The silent song: the half buffer of the tone still to be delivered is dropped.
    assertTrue(Nuvrel.nativeLoad(TestModules.song(TestModules.ONE_PATTERN).toString()));
    assertEquals(0L, Nuvrel.nativeGetPosition());
    if (WINDOWS) return;
    assertTrue("the tone is heard", firstOther(first, 0, RENDERED_BUFFER_BYTES, (byte) 0) >= 0);
    ByteBuffer after = markedDirect(RENDERED_BUFFER_BYTES / 2);
    Nuvrel.nativeFillBuffer(after, RENDERED_BUFFER_BYTES / 2);
    assertEquals(-1, firstOther(after, 0, RENDERED_BUFFER_BYTES / 2, (byte) 0));

    // The tone again, without a new nativePlay: its first buffer comes next.
    assertTrue(Nuvrel.nativeLoad(tone));
    assertEquals(0L, Nuvrel.nativeGetPosition());
    ByteBuffer again = ByteBuffer.allocateDirect(RENDERED_BUFFER_BYTES);
    Nuvrel.nativeFillBuffer(again, RENDERED_BUFFER_BYTES);
    assertEquals(first, again);
    assertEquals(FRAMES_PER_RENDERED_BUFFER, Nuvrel.nativeGetPosition());
  }

  @Test
  public void aSongThatJumpsBackEndsWithLoopingOffAndComesRoundWithinItsDurationWithLoopingOn() {
    Assume.assumeFalse("the Windows build's nativeFillBuffer renders nothing", WINDOWS);
    assertTrue(Nuvrel.nativeLoad(TestModules.song(TestModules.JUMP_BACK).toString()));
    long duration = Nuvrel.nativeGetDuration();
    assertEquals(TestModules.JUMP_BACK_DURATION_FRAMES, duration);
    // Looping off: one pass, to the jump back.
    long once = framesUntilTheTrackEnds();
    assertTrue("ends after " + once + " frames", once >= duration && once <= duration + FRAMES_PER_RENDERED_BUFFER);
    // Looping on: round and round, the position back at order 1 each time the song jumps there.
    assertTrue(Nuvrel.nativePlay());
    ByteBuffer buffer = ByteBuffer.allocateDirect(RENDERED_BUFFER_BYTES);
    for (long frames = 0; frames < 3 * duration; frames += FRAMES_PER_RENDERED_BUFFER) {
      assertEquals(RENDERED_BUFFER_BYTES, Nuvrel.nativeFillBuffer(buffer, RENDERED_BUFFER_BYTES));
    }
    assertFalse(Nuvrel.nativeGetTrackEnd());
    long position = Nuvrel.nativeGetPosition();
    assertTrue("position " + position + " of " + duration, position > 0 && position <= duration);
  }

  @Test
  public void playsAndSeeksTheLoadedSong() {
    assertTrue(Nuvrel.nativePlay());
    assertEquals(0L, Nuvrel.nativeGetPosition());
    // 50 ticks of 882 frames reach exactly one second.
    assertEquals(44100L, Nuvrel.nativeSeek(44100));
    assertEquals(WINDOWS ? 0L : 44100L, Nuvrel.nativeGetPosition());
    assertFalse(Nuvrel.nativeGetTrackEnd());
  }
}
