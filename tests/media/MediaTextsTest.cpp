/*
 * Checks that user-facing error and refusal texts follow the app language setting. Each case
 * switches the shared GeneralState to Brazilian Portuguese or English and compares every message
 * with its expected wording. The language is set back to the system preference at the end, so
 * later tests in the same process see the default.
 */
#include "foundation/GeneralState.h"
#include "media/ExportMux.h"
#include "media/MediaError.h"

#include <gtest/gtest.h>

using namespace norvelin;

TEST(MediaTexts, PortugueseAndEnglish) {
    struct Case {
        AppLanguagePreference language;
        QString access, copy, srt, format, timedOut, invalidPreview;
    };
    const Case cases[] = {
        {AppLanguagePreference::ptBR, QString::fromUtf8("Não foi possível acessar o arquivo selecionado."),
         QString::fromUtf8("Falha ao copiar o vídeo para o workspace."),
         QString::fromUtf8("Um arquivo SRT guarda uma única legenda. Escolha uma legenda ou exporte em MKV."),
         QString::fromUtf8("O formato WEBM não aceita estas legendas. Exporte em MKV, MP4 ou MOV."),
         QString::fromUtf8("O ffmpeg demorou demais e foi interrompido após 45 s."),
         QString::fromUtf8("A prévia gerada não pode ser reproduzida.")},
        {AppLanguagePreference::en, "Could not access the selected file.", "Failed to copy the video to the workspace.",
         "An SRT file holds a single subtitle track. Choose one subtitle group or export to MKV.",
         "The WEBM format cannot hold these subtitles. Export to MKV, MP4 or MOV.",
         "ffmpeg took too long and was stopped after 45 s.", "The generated preview cannot be played."},
    };
    for (const Case& c : cases) {
        // The language is changed on the shared state before any text is built, so each
        // description below is produced in the case's language.
        GeneralState::shared().setAppLanguage(c.language);
        EXPECT_EQ(MediaError(VideoProcessError::sourceNotAccessible).description(), c.access);
        EXPECT_EQ(MediaError(VideoProcessError::copyFailed).description(), c.copy);
        // Two subtitle groups into an .srt destination are refused, since one SRT file holds one
        // track. In the next line a single group is already refused for WEBM.
        EXPECT_EQ(ExportMux::exportRefusal("/o/a.srt", 2), c.srt);
        EXPECT_EQ(ExportMux::exportRefusal("/o/a.webm", 1), c.format);
        // A tool's own failures reach the user too (a failed import's toast).
        EXPECT_EQ(MediaError(MediaToolProcessError::timedOut("ffmpeg", 45.2)).description(), c.timedOut);
        EXPECT_EQ(MediaError(MediaToolProcessError::invalidPreview()).description(), c.invalidPreview);
    }
    // Restored so tests that run later in this process do not inherit English or Portuguese.
    GeneralState::shared().setAppLanguage(AppLanguagePreference::system);
}
