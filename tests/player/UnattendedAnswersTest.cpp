#include "player/UnattendedAnswers.h"

#include <gtest/gtest.h>

#include <vector>

TEST(UnattendedAnswersTest, OkAfterADoublingPauseThenCancelWhenTheRetriesAreSpent) {
  UnattendedAnswers answers(3);
  // The pop-up comes back 0.5 s after each OK, as a failing retry would bring it; frames of 1/60 s.
  std::vector<double> waited;
  std::optional<bool> last;
  double shownAt = 0, hiddenUntil = -1;
  for (int frame = 0; frame < 60 * 60 && !(last && !*last); ++frame) {
    const double now = frame / 60.0;
    const bool shown = now >= hiddenUntil;
    if (shown && hiddenUntil >= 0) shownAt = hiddenUntil, hiddenUntil = -1;
    last = answers.Poll(shown, now);
    if (last && *last) {
      waited.push_back(now - shownAt);
      hiddenUntil = now + 0.5;
    }
  }
  ASSERT_EQ(waited.size(), 3u);
  for (size_t i = 0; i < waited.size(); ++i) EXPECT_NEAR(waited[i], double(1 << i), 0.05) << i;
  ASSERT_TRUE(last.has_value());
  EXPECT_FALSE(*last) << "the fourth pop-up is cancelled at once";
  EXPECT_TRUE(answers.gaveUp());
  EXPECT_EQ(answers.answered(), 3);
}

TEST(UnattendedAnswersTest, EdgeCases) {
  UnattendedAnswers none(0);
  EXPECT_EQ(none.Poll(false, 0), std::nullopt);
  EXPECT_EQ(none.Poll(true, 0), false);

  // The pause is measured from when the pop-up showed, not from the start of the run.
  UnattendedAnswers late(1);
  EXPECT_EQ(late.Poll(false, 100), std::nullopt);
  EXPECT_EQ(late.Poll(true, 100.5), std::nullopt);
  EXPECT_EQ(late.Poll(true, 101.4), std::nullopt);
  EXPECT_EQ(late.Poll(true, 101.5), true);

  // Hidden before its answer: the next showing waits its full pause again.
  UnattendedAnswers hidden(1);
  EXPECT_EQ(hidden.Poll(true, 0), std::nullopt);
  EXPECT_EQ(hidden.Poll(false, 0.9), std::nullopt);
  EXPECT_EQ(hidden.Poll(true, 1.0), std::nullopt);
  EXPECT_EQ(hidden.Poll(true, 2.0), true);

  // The pause stops growing at a minute, however many retries are allowed.
  UnattendedAnswers many(1000);
  double now = 0;
  for (int i = 0; i < 100; ++i) {
    EXPECT_LE(many.pause(), UnattendedAnswers::kLongestPause);
    EXPECT_EQ(many.Poll(true, now), std::nullopt);
    now += many.pause();
    EXPECT_EQ(many.Poll(true, now), true);
  }
  EXPECT_EQ(many.pause(), UnattendedAnswers::kLongestPause);
}
