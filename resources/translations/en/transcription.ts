<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>Norvelin</name>
    <message>
        <source>Extraindo áudio...</source>
        <translation>Extracting audio...</translation>
    </message>
    <message>
        <source>Transcrevendo...</source>
        <translation>Transcribing...</translation>
    </message>
    <message>
        <source>O modelo de reconhecimento de fala (ggml-small.bin) não foi encontrado ou está danificado. Coloque-o em resources/models ao lado do aplicativo ou indique o arquivo na variável NORVELIN_WHISPER_MODEL.</source>
        <translation>The speech recognition model (ggml-small.bin) was not found or is damaged. Put it in resources/models next to the application, or name the file in the NORVELIN_WHISPER_MODEL variable.</translation>
    </message>
    <message>
        <source>O reconhecimento de fala falhou para este áudio.</source>
        <translation>Speech recognition failed for this audio.</translation>
    </message>
    <message>
        <source>Não foi possível detectar o idioma do áudio.</source>
        <translation>The language of the audio could not be detected.</translation>
    </message>
    <message>
        <source>Transcrição cancelada.</source>
        <translation>Transcription cancelled.</translation>
    </message>
</context>
</TS>
