<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Norvelin</name>
    <message><source>Estilo de legendas</source><translation>Caption style</translation></message>
    <message><source>Legenda %lld</source><translation>Caption %lld</translation></message>
    <message><source>%lld legendas</source><translation>%lld captions</translation></message>
    <message><source>Grupo “%@”</source><translation>Group “%@”</translation></message>
    <message><source>%lld de %lld personalizadas</source><translation>%lld of %lld customized</translation></message>
    <message><source>Personalizado</source><translation>Customized</translation></message>
    <message><source>Herdado do grupo</source><translation>Inherited from group</translation></message>
    <message><source>Nenhum grupo de legenda selecionado</source><translation>No subtitle group selected</translation></message>
    <message><source>Selecione um grupo para editar seu estilo.</source><translation>Select a group to edit its style.</translation></message>
    <message><source>Legendas embutidas são somente leitura. Crie uma cópia editável para personalizar o estilo.</source><translation>Embedded subtitles are read-only. Create an editable copy to customize the style.</translation></message>
    <message><source>Escopo</source><translation>Scope</translation></message>
    <message><source>Grupo</source><translation>Group</translation></message>
    <message><source>Seleção</source><translation>Selection</translation></message>
    <message><source>Limpar todas as substituições</source><translation>Clear all overrides</translation></message>
    <message><source>Aplicar estilo do grupo a todas</source><translation>Apply group style to all</translation></message>
    <message><source>Aplicar estilo do grupo a todas?</source><translation>Apply group style to all?</translation></message>
    <message><source>Todas as personalizações por legenda serão removidas.</source><translation>All per-caption customizations will be removed.</translation></message>
    <message><source>Aplicar</source><translation>Apply</translation></message>
    <message><source>Fonte</source><translation>Font</translation></message>
    <message><source>Misto</source><translation>Mixed</translation></message>
    <message><source>Tamanho da fonte</source><translation>Font size</translation></message>
    <message><source>Cor do texto</source><translation>Text color</translation></message>
    <message><source>Fundo</source><translation>Background</translation></message>
    <message><source>Cor de fundo</source><translation>Background color</translation></message>
    <message><source>Sombra</source><translation>Shadow</translation></message>
    <message><source>Contorno</source><translation>Outline</translation></message>
    <message><source>Alinhamento</source><translation>Alignment</translation></message>
    <message><source>Esquerda</source><translation>Left</translation></message>
    <message><source>Centro</source><translation>Center</translation></message>
    <message><source>Direita</source><translation>Right</translation></message>
    <message><source>Largura máxima</source><translation>Max width</translation></message>
    <message><source>Posição X</source><translation>Position X</translation></message>
    <message><source>Posição Y</source><translation>Position Y</translation></message>
    <message><source>Herdar do grupo</source><translation>Inherit from group</translation></message>
    <message><source>Herdar %@ do grupo</source><translation>Inherit %@ from group</translation></message>
    <message><source>Cor inválida</source><translation>Invalid color</translation></message>
</context>
</TS>
