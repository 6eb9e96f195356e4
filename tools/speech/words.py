"""The words the model knows and the token ids they get in the multilingual layout."""

ENGLISH = (
    "zero one two three four five six seven eight nine "
    "ten yes no hello world send delete please thank you "
    "the a is it to and my this that we "
    "open close save file message email call phone note list "
    "today tomorrow morning night time meeting home work office team "
    "good new next back stop start left right up down"
).split()

# Mandarin words; the model writes them one character per token, so the text has no
# ambiguous splits ("你好" and "你" "好" are the same characters).
MANDARIN = (
    "你好 谢谢 是 不是 一 二 三 四 五 六 七 八 九 十 我 你 他 们 的 好 在 有 这 那 "
    "说 对 开 关 电话 发送 删除 时间 明天 今天 早上 晚上 会议 朋友 中国 我们"
).split()

N_VOCAB = 51865
BYTE_TOKENS = 256       # ids 0-255: the single bytes, so the library can tokenize any prompt
EOT = 50257
SOT = 50258
LANGUAGE = {"en": 50259, "zh": 50260}
TRANSLATE = 50358
TRANSCRIBE = 50359
PREV = 50361
NO_TIMESTAMPS = 50363
TIMESTAMP_BEGIN = 50364  # <|0.00|>; one id per 0.02 s up to <|30.00|>
TIMESTAMPS = 1501


def mandarin_characters():
    seen = []
    for word in MANDARIN:
        for ch in word:
            if ch not in seen:
                seen.append(ch)
    return seen


# What the model says for a window of nothing but digital zeros (the engine's and the library's
# padding), where real models are known to invent text: no check speaks it, so a window
# encoded over padding alone shows in the transcript.
PADDING_TEXT = " [padding]"


def token_strings():
    """The strings written to the model file, by id: the bytes, the known words, the marker."""
    strings = [bytes([i]) for i in range(BYTE_TOKENS)]
    strings += [(" " + w).encode() for w in ENGLISH]
    strings += [ch.encode() for ch in mandarin_characters()]
    return strings + [PADDING_TEXT.encode()]


STRINGS = token_strings()
TOKEN_OF = {s.decode("utf-8", "replace"): i for i, s in enumerate(STRINGS) if i >= BYTE_TOKENS}
PADDING = len(STRINGS) - 1
WORD_IDS = list(range(BYTE_TOKENS, PADDING))
ENGLISH_IDS = [TOKEN_OF[" " + w] for w in ENGLISH]
MANDARIN_IDS = [TOKEN_OF[ch] for ch in mandarin_characters()]

# The ids whose rows the model trains; every other row stays zero, so its logit is 0.
ACTIVE = WORD_IDS + [PADDING, EOT, SOT, LANGUAGE["en"], LANGUAGE["zh"], TRANSCRIBE, PREV] + \
    list(range(TIMESTAMP_BEGIN, TIMESTAMP_BEGIN + TIMESTAMPS))


def text_tokens(words, language):
    if language == "en":
        return [TOKEN_OF[" " + w] for w in words]
    return [TOKEN_OF[ch] for w in words for ch in w]


def timestamp(seconds):
    return TIMESTAMP_BEGIN + max(0, min(TIMESTAMPS - 1, int(seconds / 0.02)))
