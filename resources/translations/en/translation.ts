<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>Norvelin</name>
    <message>
        <source>Gerar grupo de legenda em:</source>
        <translation>Generate subtitle group in:</translation>
    </message>
    <message>
        <source>Traduzindo…</source>
        <translation>Translating…</translation>
    </message>
    <message>
        <source>Não foi possível traduzir</source>
        <translation>Could not translate</translation>
    </message>
    <message>
        <source>Tradução incompleta (%lld de %lld legendas).</source>
        <translation>Incomplete translation (%lld of %lld subtitles).</translation>
    </message>
    <message>
        <source>A tradução devolveu legendas que não foram enviadas (%lld).</source>
        <translation>The translation returned subtitles that were not sent (%lld).</translation>
    </message>
    <message>
        <source>Erro ao salvar</source>
        <translation>Error saving</translation>
    </message>
    <message>
        <source>Tradução cancelada.</source>
        <translation>Translation cancelled.</translation>
    </message>
    <message>
        <source>A tradução usa o Apertium, que não está instalado. Instale os pacotes apertium, apertium-eng-spa, apertium-es-pt e apertium-fr-es.</source>
        <translation>Translation uses Apertium, which is not installed. Install the packages apertium, apertium-eng-spa, apertium-es-pt and apertium-fr-es.</translation>
    </message>
    <message>
        <source>Não há tradução instalada para estes idiomas (%@).</source>
        <translation>No translation is installed for these languages (%@).</translation>
    </message>
    <message>
        <source>Não foi possível identificar o idioma das legendas de origem.</source>
        <translation>The language of the source subtitles could not be identified.</translation>
    </message>
    <message>
        <source>O Apertium falhou ao traduzir: %@</source>
        <translation>Apertium failed to translate: %@</translation>
    </message>
    <message>
        <source>A tradução demorou demais e foi interrompida.</source>
        <translation>The translation took too long and was stopped.</translation>
    </message>
    <message>
        <source>O Apertium devolveu um texto que não pôde ser lido.</source>
        <translation>Apertium returned text that could not be read.</translation>
    </message>
</context>
</TS>
