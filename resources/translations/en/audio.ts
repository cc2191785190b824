<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>Norvelin</name>
    <message>
        <source>Faixa de áudio</source>
        <translation>Audio track</translation>
    </message>
    <message>
        <source>Nenhuma faixa de áudio</source>
        <translation>No audio tracks</translation>
    </message>
    <message>
        <source>Este vídeo não possui faixas de áudio para transcrição.</source>
        <translation>This video has no audio tracks to transcribe.</translation>
    </message>
    <message>
        <source>Selecione a faixa para transcrever:</source>
        <translation>Select the track to transcribe:</translation>
    </message>
    <message>
        <source>Selecione uma opção</source>
        <translation>Select an option</translation>
    </message>
    <message>
        <source>Recomendada</source>
        <translation>Recommended</translation>
    </message>
    <message>
        <source>Faixa %lld</source>
        <translation>Track %lld</translation>
    </message>
    <message>
        <source>Idioma da transcrição</source>
        <translation>Transcription language</translation>
    </message>
    <message>
        <source>Detectado:</source>
        <translation>Detected:</translation>
    </message>
    <message>
        <source>Detectando...</source>
        <translation>Detecting...</translation>
    </message>
    <message>
        <source>Ajuste se a detecção não corresponder ao áudio.</source>
        <translation>Adjust it if the detection does not match the audio.</translation>
    </message>
    <message>
        <source>Usando idioma das configurações: %@</source>
        <translation>Using the language from the settings: %@</translation>
    </message>
    <message>
        <source>Ignorar música e trechos sem fala</source>
        <translation>Ignore music and passages without speech</translation>
    </message>
    <message>
        <source>Filtra trechos sem fala e reduz interferência de música de fundo.</source>
        <translation>Filters out passages without speech and reduces background music interference.</translation>
    </message>
    <message>
        <source>Transcrever</source>
        <translation>Transcribe</translation>
    </message>
    <message>
        <source>%@ • Idioma: %@</source>
        <translation>%@ • Language: %@</translation>
    </message>
    <message>
        <source>Erro ao salvar</source>
        <translation>Error saving</translation>
    </message>
    <message>
        <source>Transcrição descartada</source>
        <translation>Transcription discarded</translation>
    </message>
    <message>
        <source>O vídeo %@ foi fechado antes do fim da transcrição.</source>
        <translation>The video %@ was closed before the transcription ended.</translation>
    </message>
    <message>
        <source>Aguarde a importação completa para gerar legendas.</source>
        <translation>Wait for the full import to finish to generate subtitles.</translation>
    </message>
</context>
</TS>
