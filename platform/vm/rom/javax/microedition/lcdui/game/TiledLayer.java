package javax.microedition.lcdui.game;

import javax.microedition.lcdui.Graphics;
import javax.microedition.lcdui.Image;

/** A grid of cells filled from a tile set, with animated tiles; its cells live natively. */
public class TiledLayer extends Layer {
    int _nId;
    int m_FrameCount;
    int m_AnimTileCount;
    int m_GridColumns;
    int m_GridRows;
    private int m_TileW;
    private int m_TileH;
    private Image m_Image; // the record draws from its surface: it must outlive the layer

    static {
        nativeInitialize();
    }

    public TiledLayer(int columns, int rows, Image image, int tileWidth, int tileHeight) {
        super(columns < 1 || tileWidth < 1 ? 0 : columns * tileWidth,
            rows < 1 || tileHeight < 1 ? 0 : rows * tileHeight);
        if (image == null)
            throw new NullPointerException();
        if (columns < 1 || rows < 1 || tileWidth < 1 || tileHeight < 1)
            throw new IllegalArgumentException();
        checkTileSet(image, tileWidth, tileHeight);
        m_GridColumns = columns;
        m_GridRows = rows;
        m_TileW = tileWidth;
        m_TileH = tileHeight;
        m_Image = image;
        m_FrameCount = (image.getWidth() / tileWidth) * (image.getHeight() / tileHeight);
        _nId = nativeCreate(this, image, tileWidth, tileHeight, columns, rows);
        if (_nId == -1)
            throw new OutOfMemoryError();
    }

    private static void checkTileSet(Image image, int tileWidth, int tileHeight) {
        if (image.getWidth() % tileWidth != 0 || image.getHeight() % tileHeight != 0)
            throw new IllegalArgumentException();
    }

    public final int getCellWidth() { return m_TileW; }
    public final int getCellHeight() { return m_TileH; }
    public final int getColumns() { return m_GridColumns; }
    public final int getRows() { return m_GridRows; }

    public void setStaticTileSet(Image image, int tileWidth, int tileHeight) {
        if (image == null)
            throw new NullPointerException();
        if (tileWidth < 1 || tileHeight < 1)
            throw new IllegalArgumentException();
        checkTileSet(image, tileWidth, tileHeight);
        int count = (image.getWidth() / tileWidth) * (image.getHeight() / tileHeight);
        m_TileW = tileWidth;
        m_TileH = tileHeight;
        m_Image = image;
        m_LayerWidth = m_GridColumns * tileWidth;
        m_LayerHeight = m_GridRows * tileHeight;
        nativeSetImage(_nId, image, tileWidth, tileHeight);
        if (count < m_FrameCount) {
            // Fewer tiles: every cell and every animated tile goes back to empty
            nativeFillCells(_nId, 0, 0, m_GridColumns, m_GridRows, 0);
            m_AnimTileCount = 0;
        }
        m_FrameCount = count;
    }

    private static native void nativeInitialize();
    private static native int nativeCreate(TiledLayer layer, Image image, int tileWidth,
        int tileHeight, int columns, int rows);
    private static native void nativeSetImage(int layer, Image image, int tileWidth,
        int tileHeight);
    private static native void nativeFillCells(int layer, int column, int row, int columns,
        int rows, int tile);
    protected native void finalize();

    public native int createAnimatedTile(int staticTileIndex);
    public native void setAnimatedTile(int animatedTileIndex, int staticTileIndex);
    public native int getAnimatedTile(int animatedTileIndex);
    public native void setCell(int col, int row, int tileIndex);
    public native int getCell(int col, int row);
    public native void fillCells(int col, int row, int numCols, int numRows, int tileIndex);
    public final native void paint(Graphics g);
}
