"""Phrases for the speech checks, drawn from the model's whole vocabulary by a fixed seed, so
that no check speaks words picked because a model gets them right.

    phrases.py LANGUAGE SEED COUNT FEWEST MOST

Prints COUNT phrases of FEWEST to MOST words (English words joined by spaces, Mandarin words
joined without), one a line; the same arguments always print the same lines."""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "speech"))
import words  # noqa: E402


def phrases(language, seed, count, fewest, most):
    vocabulary = words.ENGLISH if language == "en" else words.MANDARIN
    joiner = " " if language == "en" else ""
    rng = random.Random(f"{language}|{seed}")
    return [joiner.join(rng.choice(vocabulary) for _ in range(rng.randint(fewest, most)))
            for _ in range(count)]


def main():
    language, seed, count, fewest, most = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:6])
    for phrase in phrases(language, seed, count, fewest, most):
        print(phrase)


if __name__ == "__main__":
    main()
